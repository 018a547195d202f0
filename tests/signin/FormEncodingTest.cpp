/*
 * Checks the encoding and decoding of form values and the page shown in the browser after a
 * sign-in. The form tests are tables of input and expected text, including input that is not
 * properly encoded. The page tests search the generated HTML for escaped text and inline images.
 */
#include "signin/FormEncoding.h"
#include "signin/ResultPage.h"

#include <OqResources.h>

#include <gtest/gtest.h>

namespace
{
// Encoding works on UTF-8 bytes, so one accented letter becomes two escapes, %C3%A9. The second
// column lists characters to keep besides the unreserved ones: with "()" the brackets stay while
// the space still becomes %20.
TEST (FormEncodingTest, percentEncodesAllButTheUnreservedCharacters)
{
    struct Case { const char* text; const char* alsoKeep; const char* encoded; };

    for (const auto& c : { Case { "aZ09_-.~", "", "aZ09_-.~" },
                           Case { "http://localhost:49152", "", "http%3A%2F%2Flocalhost%3A49152" },
                           Case { "(a b)+&=%", "", "%28a%20b%29%2B%26%3D%25" },
                           Case { "(a b)", "()", "(a%20b)" },
                           Case { "caf\xc3\xa9", "", "caf%C3%A9" },
                           Case { "", "", "" } })
        EXPECT_EQ (oq::percentEncode (juce::String::fromUTF8 (c.text), c.alsoKeep), c.encoded) << c.text;
}

TEST (FormEncodingTest, encodesAFormInOrder)
{
    EXPECT_EQ (oq::encodeForm ({ { "grant_type", "refresh_token" }, { "refresh_token", "a/b+c" }, { "client_id", "x y" } }),
               "grant_type=refresh_token&refresh_token=a%2Fb%2Bc&client_id=x%20y");
}

// A "%" without two hex digits after it stays as it is. In "a%2Bb" the result keeps its plus: only
// a literal "+" means a space, so plus signs must be replaced before the escapes are decoded.
TEST (FormEncodingTest, decodesFormValues)
{
    struct Case { const char* text; const char* decoded; };

    for (const auto& c : { Case { "User+said+no%21", "User said no!" },
                           Case { "100%", "100%" },
                           Case { "%zz%4", "%zz%4" },
                           Case { "caf%C3%A9", "caf\xc3\xa9" },
                           Case { "a%2Bb", "a+b" },
                           Case { "%C0%AF%FFok", "\xc3\x80\xc2\xaf\xc3\xbfok" } }) // not UTF-8: read as Windows-1252
        EXPECT_EQ (oq::decodeFormValue (c.text), juce::String::fromUTF8 (c.decoded)) << c.text;
}

// The "&" of the message has to be escaped before the other characters, or the "&" of "&lt;" would
// be escaped a second time.
TEST (ResultPageTest, showsTheMessageAsTextOnly)
{
    const auto page = oq::makeResultPage ("<script>alert('x') & \"y\"</script>");

    EXPECT_TRUE (page.contains ("&lt;script&gt;alert(&#39;x&#39;) &amp; &quot;y&quot;&lt;/script&gt;"));
    EXPECT_FALSE (page.contains ("<script>"));
    EXPECT_TRUE (page.contains ("This tab can be closed"));
    EXPECT_TRUE (page.contains ("<link rel=\"icon\" type=\"image/x-icon\""));
}

// The browser shows the page after the sign-in, perhaps offline: the built-in images are
// the library's own logo inline.
TEST (ResultPageTest, itsImagesNeedNoNetwork)
{
    const auto page = oq::makeResultPage ("You have been signed in");
    // Built from the resource itself, so a changed logo needs no change here.
    const auto logo = "data:image/svg+xml;base64,"
                    + juce::Base64::toBase64 (oq::resources::OQLogo_svg, (size_t) oq::resources::OQLogo_svgSize);

    EXPECT_TRUE (page.contains ("<link rel=\"icon\" type=\"image/x-icon\" href=\"" + logo + "\">"));
    EXPECT_TRUE (page.contains ("<img style=\"width: 350px; height: 350px\" src=\"" + logo + "\">"));

    // Visits every src and href in the page, not only the two checked above. Each search starts
    // one character past the last hit, and the text after the attribute's opening quote must begin
    // with "data:".
    for (const auto* attribute : { "src=\"", "href=\"" })
        for (auto at = page.indexOf (attribute); at >= 0; at = page.indexOf (at + 1, attribute))
            EXPECT_TRUE (page.substring (at).fromFirstOccurrenceOf ("\"", false, false).startsWith ("data:"))
                << page.substring (at, at + 60);
}

} // namespace
