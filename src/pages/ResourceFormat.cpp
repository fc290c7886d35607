/*
 * Fills one value into a string resource, but checks the text first, because snprintf trusts its
 * format and would read arguments that were not passed. HasSingleConversion does the check and
 * Format the printing; a text that fails the check is returned unchanged.
 */
#include "pages/ResourceFormat.h"

#include "resources/StringResources.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace
{

// True when the format holds exactly one conversion, of one of the given
// kinds, besides any number of "%%".
bool HasSingleConversion(const std::string& format, const char* kinds)
{
    int conversions = 0;
    for (std::size_t i = 0; i < format.size(); ++i)
    {
        if (format[i] != '%')
            continue;
        ++i;
        // "%%" prints a plain percent sign and takes no argument, so it is not counted.
        if (i < format.size() && format[i] == '%')
            continue;
        while (i < format.size() && std::string("-+ 0#").find(format[i]) != std::string::npos)
            ++i;
        while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])))
            ++i;
        if (i < format.size() && format[i] == '.')
        {
            ++i;
            while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])))
                ++i;
        }
        // A '*' width or a length modifier, as in "%ld", ends up here and is refused, since the
        // one value passed would not match it. So does a '%' at the very end.
        if (i >= format.size() || std::string(kinds).find(format[i]) == std::string::npos)
            return false;
        ++conversions;
    }
    return conversions == 1;
}

template <typename Value> std::string Format(const std::string& format, Value value)
{
    // The first call only measures; the extra byte below holds the terminating zero.
    const int length = std::snprintf(nullptr, 0, format.c_str(), value);
    if (length < 0)
        return format;
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::snprintf(buffer.data(), buffer.size(), format.c_str(), value);
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

} // namespace

std::string FormatResourceInt(unsigned id, int value)
{
    const std::string format = LoadStringResource(id);
    // With 3, "%d of 5%%" becomes "3 of 5%"; "5%%" alone has no conversion and keeps both signs.
    return HasSingleConversion(format, "di") ? Format(format, value) : format;
}

std::string FormatResourceText(unsigned id, const std::string& value)
{
    const std::string format = LoadStringResource(id);
    return HasSingleConversion(format, "s") ? Format(format, value.c_str()) : format;
}
