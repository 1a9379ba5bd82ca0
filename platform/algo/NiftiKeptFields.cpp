/*
 * Moves header fields into a property set and back by running visitors over shared field lists, so
 * that both directions use the same keys and a field added to a list is both kept and restored.
 * The time unit is handled apart, as it shares a byte with the unit of space.
 */
#include "platform/algo/NiftiKeptFields.h"

#include "platform/core/Properties.h"

#include <nifti1.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

namespace Revududu::NiftiKeptFields
{
namespace
{
template <class Visit>
void forEachNumber(nifti_1_header& h, Visit&& visit)
{
    // restore() overwrites the codes the writer has just set, so writeTo() settles them against
    // the affine and modality afterwards.
    visit("qform_code", h.qform_code);
    visit("sform_code", h.sform_code);
    visit("intent_code", h.intent_code);
    visit("intent_p1", h.intent_p1);
    visit("intent_p2", h.intent_p2);
    visit("intent_p3", h.intent_p3);
    visit("time_step", h.pixdim[4]);
    visit("toffset", h.toffset);
    visit("cal_min", h.cal_min);
    visit("cal_max", h.cal_max);
    visit("dim_info", h.dim_info);
    visit("slice_code", h.slice_code);
    visit("slice_start", h.slice_start);
    visit("slice_end", h.slice_end);
    visit("slice_duration", h.slice_duration);
}

template <class Visit>
void forEachText(nifti_1_header& h, Visit&& visit)
{
    visit("descrip", h.descrip);
    visit("aux_file", h.aux_file);
    visit("intent_name", h.intent_name);
}

std::string path(const char* name)
{
    return std::string("NIfTI/") + name;
}
}    // namespace

void keep(const nifti_1_header& header, Properties& properties)
{
    // The visitors take a mutable header, so a const one is copied first.
    nifti_1_header h = header;
    forEachNumber(h, [&](const char* name, auto value) {
        using T = decltype(value);
        if constexpr (std::is_floating_point_v<T>)
            properties.setParam(path(name), double(value));
        else
            properties.setParam(path(name), int(value));
    });
    forEachText(h, [&](const char* name, const auto& text) {
        // A text that fills its field has no terminating zero, hence the bounded length.
        properties.setParam(path(name), std::string(text, strnlen(text, sizeof(text))));
    });
    properties.setParam(path("time_units"), XYZT_TO_TIME(header.xyzt_units));
}

void restore(const Properties& properties, nifti_1_header& header)
{
    forEachNumber(header, [&](const char* name, auto& field) {
        using T = std::remove_reference_t<decltype(field)>;
        if constexpr (std::is_floating_point_v<T>)
        {
            double value = 0;
            if (properties.param(path(name), value))
                field = T(value);
        }
        else
        {
            int value = 0;
            if (properties.param(path(name), value))
                field = T(value);
        }
    });
    forEachText(header, [&](const char* name, auto& text) {
        std::string value;
        if (!properties.param(path(name), value))
            return;
        // Clearing first leaves no tail of a longer earlier text; a value too long is cut to the
        // field.
        std::memset(text, 0, sizeof(text));
        std::memcpy(text, value.data(), std::min(value.size(), sizeof(text)));
    });
    int timeUnits = 0;
    // The unit of space stays the header's own: 9 (metres, seconds) keeps 8, which joins a
    // millimetre header's 2 as 10.
    if (properties.param(path("time_units"), timeUnits))
        header.xyzt_units = char(XYZT_TO_SPACE(header.xyzt_units) | XYZT_TO_TIME(timeUnits));
}
}    // namespace Revududu::NiftiKeptFields
