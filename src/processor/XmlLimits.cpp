// The nesting check run on outside XML before it is parsed.
#include "processor/XmlLimits.h"

#include <string_view>

namespace vox::xml
{
bool nestsWithin (const char* text, size_t size, int maxDepth) noexcept
{
    const std::string_view t (text, size);
    int depth = 0;
    size_t i = 0;
    // Moves past `terminator` from `from`; false when the text ends first.
    const auto skipPast = [&] (std::string_view terminator, size_t from) {
        const auto at = t.find (terminator, from);
        i = at == std::string_view::npos ? t.size() : at + terminator.size();
        return at != std::string_view::npos;
    };
    while ((i = t.find ('<', i)) != std::string_view::npos)
    {
        const auto rest = t.substr (i);
        if (rest.starts_with ("<!--"))
        {
            skipPast ("-->", i + 4);
        }
        else if (rest.starts_with ("<![CDATA["))
        {
            skipPast ("]]>", i + 9);
        }
        else if (rest.starts_with ("<?") || rest.starts_with ("<!"))
        {
            skipPast (">", i + 2);
        }
        else if (rest.starts_with ("</"))
        {
            depth = depth > 0 ? depth - 1 : 0;
            skipPast (">", i + 2);
        }
        else
        {
            // An element: its level counts even when it closes itself.
            if (++depth > maxDepth)
                return false;
            size_t j = i + 1;
            while (j < t.size() && t[j] != '>')
            {
                if (t[j] == '"' || t[j] == '\'')
                {
                    const auto close = t.find (t[j], j + 1);
                    j = close == std::string_view::npos ? t.size() : close;
                }
                ++j;
            }
            if (j >= t.size())
                return true;
            if (t[j - 1] == '/')
                --depth;
            i = j + 1;
        }
    }
    return true;
}
} // namespace vox::xml
