#pragma once

// The image leaves of expressions, in all their forms.
#include "imagemath/ArrayFwd.h"
#include "imagemath/ArraySharedImage.h"
#include "imagemath/ArraySharedImageSet.h"
#include "imagemath/ArrayTypedImage.h"
