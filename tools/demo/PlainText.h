#pragma once

#include <string>
#include <vector>

namespace oqdemo
{

/** Markdown as a terminal shows it: headings, bullets and paragraphs as plain lines, without
    the marks of emphasis or heading levels and without blank lines, wrapped at `width`
    columns (a bullet's further lines are indented under its text). */
std::vector<std::string> plainTextLines (const std::string& markdown, std::size_t width);

} // namespace oqdemo
