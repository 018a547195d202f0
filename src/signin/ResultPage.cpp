#include "signin/ResultPage.h"

namespace oq
{
namespace
{
    // Images on the publisher's web server; the page is readable without them.
    constexpr const char* iconUrl = "https://publisher.invalid/favicon.ico";
    constexpr const char* logoUrl = "https://publisher.invalid/images/logo.png";
} // namespace

juce::String escapeHtml (const juce::String& text)
{
    return text.replace ("&", "&amp;")
               .replace ("<", "&lt;")
               .replace (">", "&gt;")
               .replace ("\"", "&quot;")
               .replace ("'", "&#39;");
}

juce::String makeResultPage (const juce::String& message)
{
    return juce::String()
         + "<!DOCTYPE html>\n<html><head><link rel=\"icon\" type=\"image/x-icon\" href=\"" + iconUrl + "\"></head>\n"
         + "<body style=\"background-color: rgb(26, 26, 26)\">\n"
         + "<div style=\"display: flex; flex-flow: column; align-items: center; justify-content: center; gap: 0px; width: 100vw; height: 100vh\">\n"
         + "<div style=\"display: flex; align-items: center; flex-flow: row; \">"
         + "<div><img style=\"width: 350px; height: 350px\" src=\"" + logoUrl + "\"></div>"
         + "<div><p style=\"color: rgb(24,160,175); font-size: 16px; font-family: Arial, Helvetica, sans-serif; text-align: center;\">"
         + escapeHtml (message) + "</p></div></div>\n"
         + "<div><p style=\"margin-left: 50px; color: rgb(100, 100, 100); font-size: 14px; font-family: Arial, Helvetica, sans-serif; text-align: center;\">"
         + "This tab can be closed</p></div>\n"
         + "</div></body></html>\n";
}

} // namespace oq
