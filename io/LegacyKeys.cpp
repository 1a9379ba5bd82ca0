#include "io/LegacyKeys.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace Revududu::ASCRevududuFileUtils::detail
{
namespace
{
using Pair = std::pair<std::string_view, std::string_view>;

// Sorted by legacy key, for a binary search.
constexpr auto legacyKeys = [] {
    std::array<Pair, 49> table{{
        {"revududu.spine", "Revududu.Spine"},
        {"revududu.vertebra", "Revududu.Spine.Vertebra"},
        {"revududu.sacrum", "Revududu.Spine.Sacrum"},
        {"revududu.ilium", "Revududu.Ilium"},
        {"revududu.position", "Revududu.Position"},
        {"revududu.leftPedicleCenter", "Revududu.Spine.Vertebra.LeftPedicle.Center"},
        {"revududu.rightPedicleCenter", "Revududu.Spine.Vertebra.RightPedicle.Center"},
        {"revududu.bodyCenter", "Revududu.Spine.Vertebra.Body.Center"},
        {"revududu.posteriorCenter", "Revududu.Spine.Vertebra.PosteriorCenter"},
        {"revududu.nerveChannelCenter", "Revududu.Spine.Vertebra.NerveChannel.Center"},
        {"revududu.foramen", "Revududu.Spine.Sacrum.Foramen"},
        {"revududu.leftSuperiorArticularProcess", "Revududu.Spine.Vertebra.LeftSuperiorArticularProcess"},
        {"revududu.rightSuperiorArticularProcess", "Revududu.Spine.Vertebra.RightSuperiorArticularProcess"},
        {"revududu.leftInferiorArticularProcess", "Revududu.Spine.Vertebra.LeftInferiorArticularProcess"},
        {"revududu.rightInferiorArticularProcess", "Revududu.Spine.Vertebra.RightInferiorArticularProcess"},
        {"revududu.leftTransverseProcess", "Revududu.Spine.Vertebra.LeftTransverseProcess"},
        {"revududu.rightTransverseProcess", "Revududu.Spine.Vertebra.RightTransverseProcess"},
        {"revududu.spinousProcess", "Revududu.Spine.Vertebra.SpinousProcess"},
        {"revududu.leftSuperiorArticularFacet", "Revududu.Spine.Vertebra.LeftSuperiorArticularFacet"},
        {"revududu.rightSuperiorArticularFacet", "Revududu.Spine.Vertebra.RightSuperiorArticularFacet"},
        {"revududu.leftInferiorArticularFacet", "Revududu.Spine.Vertebra.LeftInferiorArticularFacet"},
        {"revududu.rightInferiorArticularFacet", "Revududu.Spine.Vertebra.RightInferiorArticularFacet"},
        {"revududu.leftPedicleCrossSection", "Revududu.Spine.Vertebra.LeftPedicle.CrossSection"},
        {"revududu.rightPedicleCrossSection", "Revududu.Spine.Vertebra.RightPedicle.CrossSection"},
        {"revududu.superiorDisc", "Revududu.Spine.Vertebra.SuperiorDisc"},
        {"revududu.inferiorDisc", "Revududu.Spine.Vertebra.InferiorDisc"},
        {"revududu.superiorEndPlate", "Revududu.Spine.Vertebra.SuperiorEndPlate"},
        {"revududu.inferiorEndPlate", "Revududu.Spine.Vertebra.InferiorEndPlate"},
        {"revududu.segmentation", "Revududu.Segmentation"},
        {"revududu.prediction", "Revududu.Prediction"},
        {"revududu.liver", "Revududu.Liver"},
        {"revududu.leftKidney", "Revududu.LeftKidney"},
        {"revududu.rightKidney", "Revududu.RightKidney"},
        {"revududu.gallbladder", "Revududu.Gallbladder"},
        {"revududu.spleen", "Revududu.Spleen"},
        {"revududu.ribs", "Revududu.Ribs"},
        {"revududu.heart", "Revududu.Heart"},
        {"revududu.myocardium", "Revududu.Heart.LeftVentricle.Myocardium"},
        {"revududu.leftAtrium", "Revududu.Heart.LeftAtrium.Cavity"},
        {"revududu.rightAtrium", "Revududu.Heart.RightAtrium.Cavity"},
        {"revududu.heartLeftVentricle", "Revududu.Heart.LeftVentricle.Cavity"},
        {"revududu.heartRightVentricle", "Revududu.Heart.RightVentricle.Cavity"},
        {"revududu.pulmonaryArtery", "Revududu.PulmonaryArtery.Lumen"},
        {"revududu.aorta", "Revududu.Aorta.Lumen"},
        {"revududu.inferiorVenaCava", "Revududu.InferiorVenaCava.Lumen"},
        {"revududu.EP.TopLeft", "Revududu.BoundingBox.UpperLeft"},
        {"revududu.EP.TopRight", "Revududu.BoundingBox.UpperRight"},
        {"revududu.EP.BottomLeft", "Revududu.BoundingBox.LowerLeft"},
        {"revududu.EP.BottomRight", "Revududu.BoundingBox.LowerRight"},
    }};
    std::sort(table.begin(), table.end());
    return table;
}();
}    // namespace

void replaceDeprecatedKey(std::string& key)
{
    const auto found = std::lower_bound(legacyKeys.begin(), legacyKeys.end(), std::string_view(key),
                                        [](const Pair& pair, std::string_view k) { return pair.first < k; });
    if (found != legacyKeys.end() && found->first == key)
        key = found->second;
}
}    // namespace Revududu::ASCRevududuFileUtils::detail
