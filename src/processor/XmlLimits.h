// Limits that XML from outside (a host's state block, the user's settings file) must keep before
// the framework's parser sees it. The parser descends one call per nested element, so text that
// nests deep enough overflows the stack of whatever thread reads it.
#pragma once

#include <cstddef>

namespace vox::xml
{
// Deeper than anything the plug-in writes (its state block nests two levels, its settings file
// two) with room for what later versions may add, and shallow enough for any host thread's stack.
constexpr int kMaxDepth = 32;

// True when the elements of `text` nest no deeper than `maxDepth`. Comments, CDATA sections,
// declarations and quoted attribute values are stepped over as a parser steps over them; any
// other '<' followed by something that is not '/' opens an element, so the count never falls
// short of what a parser would descend. Text that ends inside markup is judged by what came before.
bool nestsWithin (const char* text, size_t size, int maxDepth = kMaxDepth) noexcept;
} // namespace vox::xml
