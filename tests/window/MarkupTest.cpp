/*
 * Checks the mark-up functions in three ways: tables of input and expected output, a comparison
 * with the slow model on random texts, and one text of about ten megabytes. piecesOf gathers what
 * a walk sends to its sink into Piece values, which the tests compare whole. The tables say what
 * the result should be, while the model comparison covers combinations of marks that nobody would
 * list by hand.
 */
#include "MarkupModel.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    struct Piece
    {
        juce::String text;
        bool bold;

        bool operator== (const Piece& other) const { return text == other.text && bold == other.bold; }
    };

    // Lets a failed comparison print its pieces readably, with line breaks and tabs shown as
    // escapes.
    std::ostream& operator<< (std::ostream& out, const Piece& piece)
    {
        return out << (piece.bold ? "bold \"" : "plain \"") << piece.text.replace ("\n", "\\n").replace ("\t", "\\t") << "\"";
    }

    using PieceWalk = void (*) (const juce::String&, const oq::MarkupPieceSink&);

    // The walk is a parameter so that the model's pieces can be gathered in just the same way as
    // those of the function under test.
    std::vector<Piece> piecesOf (const juce::String& markup, PieceWalk walk = &oq::forEachMarkupPiece)
    {
        std::vector<Piece> pieces;
        walk (markup, [&] (const juce::String& text, bool bold) { pieces.push_back ({ text, bold }); });
        return pieces;
    }

    /** A text of random pieces, each one of the marks the steps look for or plain text. */
    juce::String randomMarkdown (juce::Random& random)
    {
        // Holds whole marks as well as halves such as "](" and "<c", so that unclosed, nested and
        // overlapping marks come up often. It also has the model's bold placeholder and a letter
        // of two UTF-8 bytes, where counting bytes instead of characters would show.
        static const char* const pieces[] { "![", "](", ")", "[", "]", "(", "<", ">", "c", "/", "<c", "</c>", "<http://",
                                            "https://", "mailto:", "*", "**", "_", "__", "|", "-", "|-|", " ", "\t", "\n",
                                            "\r\n", "\r", "#", "## ", "###### ", "1", "12. ", ". ", "- ", "* ", "+ ", "x",
                                            "\\\\", "%%%BarelyML%%%Bold%%%", "%%", "\xc3\xa9" };
        juce::String text;

        // Gives 0 to 39 pieces, so the empty text is tried as well.
        for (auto count = random.nextInt (40); --count >= 0;)
            text += juce::String (juce::CharPointer_UTF8 (pieces[random.nextInt ((int) std::size (pieces))]));

        return text;
    }

    // Runs both stages, conversion and walk, and joins the pieces without regard to bold.
    juce::String shownText (const juce::String& markdown)
    {
        juce::String text;
        for (const auto& piece : piecesOf (oq::convertMarkdown (markdown)))
            text += piece.text;
        return text;
    }

    const juce::String bullet (juce::CharPointer_UTF8 ("\xe2\x80\xa2"));
} // namespace

TEST (Markup, convertsMarkdownToTheProgramsMarkup)
{
    // The less obvious cases: a bracket that never closes leaves the line alone; a tag such as
    // "<b>" stops the search for autolinks behind it; a row becomes a header only above a rule
    // with a dash; and a rule line after the table has ended is kept as text.
    const std::pair<const char*, const char*> cases[] = {
        { "", "" },
        { "plain", "plain" },
        { "a\n", "a\n" },
        { "a\r\nb\rc\nd", "a\nb\nc\nd" },
        { "**a**", "*a*" },
        { "__a__", "*a*" },
        { "*a*", "_a_" },
        { "_a_", "_a_" },
        { "***x***", "*_x*_" },
        { "2 * 3", "2 _ 3" },
        { "* item", "- item" },
        { "+ item", "- item" },
        { "   * item", "   - item" },
        { "- item", "- item" },
        { "a * b", "a _ b" },
        { "see ![logo](a.png) here", "see {{a.png}} here" },
        { "![a](x) and ![b](y)", "{{x}} and {{y}}" },
        { "[docs](a/b)", "[[a/b|docs]]" },
        { "[a](x) and [b](y)", "[[x|a]] and [[y|b]]" },
        { "[![a](i)](l)", "[[l|{{i}}]]" },
        { "[](x)", "[[x|]]" },
        { "[t](a_b)", "[[a_b|t]]" },
        { "[t](x", "[t](x" },
        { "<https://example.com>", "[[https://example.com]]" },
        { "<http://a> and <mailto:b@c>", "[[http://a]] and [[mailto:b@c]]" },
        { "<b>", "<b>" },
        { "<b> then <https://x>", "<b> then <https://x>" },
        { "| a | b |\n|---|---|\n| 1 | 2 |", "^ a ^ b ^\n| 1 | 2 |" },
        { "| a |", "| a |" },
        { "| a |\nnot a rule", "| a |\nnot a rule" },
        { "| a |\n| | |", "| a |\n| | |" },
        { "| a |\n|---|\n   \n| 1 |", "^ a ^\n| 1 |" },
        { "| a |\n|---|\ntext\n|---|", "^ a ^\ntext\n|---|" },
        { "| a |\n|---|\n", "^ a ^\n" },
    };

    for (const auto& [markdown, markup] : cases)
        EXPECT_EQ (oq::convertMarkdown (markdown), juce::String (markup)) << "\"" << markdown << "\"";
}

TEST (Markup, splitsLinesAtEveryKindOfBreak)
{
    EXPECT_EQ (oq::splitMarkupLines ("").size(), 0);
    EXPECT_EQ (oq::splitMarkupLines ("a\n"), juce::StringArray ("a", ""));
    // The CR and LF pair is one break and the CR after it a second, which leaves an empty line
    // between them.
    EXPECT_EQ (oq::splitMarkupLines ("a\r\n\rb"), juce::StringArray ("a", "", "b"));
}

TEST (Markup, stripsEmphasisMarksAndColourTags)
{
    // A tag goes if it begins with "<c", so "<code>" is removed too, while "<b>" stays and an
    // unclosed "<cx" is left as text.
    const std::pair<const char*, const char*> cases[] = {
        { "<c red>x</c>", "x" },
        { "<code>y", "y" },
        { "<cx", "<cx" },
        { "a_b*c", "abc" },
        { "</c>tail", "tail" },
        { "<b>bold</b>", "<b>bold</b>" },
        { "<c1><c2>z</c>", "z" },
    };

    for (const auto& [text, stripped] : cases)
        EXPECT_EQ (oq::stripInlineMarkup (text), juce::String (stripped)) << text;
}

TEST (Markup, buildsStyledRunsFromEachKindOfLine)
{
    // Six hashes are no heading, because a space has to follow at most five. A lone star
    // disappears without making anything bold, "**" encloses nothing and so gives no piece, and
    // the four backslashes in the source are two in the text, which become a line break.
    const std::pair<const char*, std::vector<Piece>> cases[] = {
        { "", {} },
        { "## Title *x*", { { "Title x", true } } },
        { "# H", { { "H", true } } },
        { "##### Five", { { "Five", true } } },
        { "###### Title", { { "###### Title", false } } },
        { "12. twelve", { { "12.\t", false }, { "twelve", false } } },
        { " . x", { { ".\t", false }, { "x", false } } },
        { "a. b", { { "a. b", false } } },
        { "- item", { { bullet + "\t", false }, { "item", false } } },
        { "   - item", { { bullet + "\t", false }, { "item", false } } },
        { "x - item", { { "x - item", false } } },
        { "*bold* and", { { "bold", true }, { " and", false } } },
        { "a *b* c *d*", { { "a ", false }, { "b", true }, { " c ", false }, { "d", true } } },
        { "lone * star", { { "lone ", false }, { " star", false } } },
        { "**", {} },
        { "a\\\\b", { { "a\nb", false } } },
        { "_it_alic", { { "italic", false } } },
        { "<c red>x</c> *<c>y*", { { "x ", false }, { "y", true } } },
        { "one\ntwo", { { "one", false }, { "\n", false }, { "two", false } } },
        { "- *b*", { { bullet + "\t", false }, { "b", true } } },
        { "1. *b* c", { { "1.\t", false }, { "b", true }, { " c", false } } },
    };

    for (const auto& [markup, expected] : cases)
        EXPECT_EQ (piecesOf (markup), expected) << "\"" << markup << "\"";
}

TEST (Markup, showsMarkdownWithoutItsMarks)
{
    // Some marks are lost on the way: "2 * 3" is converted to "2 _ 3" and shown with two spaces,
    // and the underscore in a link's address is stripped like one in the text.
    const std::pair<const char*, juce::String> cases[] = {
        { "**a**", "a" },
        { "*a*", "a" },
        { "_a_", "a" },
        { "2 * 3", "2  3" },
        { "* item", bullet + "\titem" },
        { "+ item", bullet + "\titem" },
        { "[docs](a/b)", "[[a/b|docs]]" },
        { "[t](a_b)", "[[ab|t]]" },
        { "![alt](https://example.com/i.png)", "{{https://example.com/i.png}}" },
    };

    for (const auto& [markdown, shown] : cases)
        EXPECT_EQ (shownText (markdown), shown) << markdown;

    const auto boldPieces = piecesOf (oq::convertMarkdown ("**a** and __b__"));
    EXPECT_EQ (boldPieces.front(), (Piece { "a", true }));
    EXPECT_EQ (boldPieces.back(), (Piece { "b", true }));
}

TEST (Markup, everyStepGivesWhatTheStepsAsTheyReadGive)
{
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    juce::Random random (20261227);

    for (int i = 0; i < 20000; ++i)
    {
        const auto markdown = randomMarkdown (random);
        SCOPED_TRACE (markdown.replace ("\n", "\\n").replace ("\r", "\\r").toStdString());

        EXPECT_EQ (oq::splitMarkupLines (markdown), oqtest::markupmodel::splitMarkupLines (markdown));
        const auto markup = oq::convertMarkdown (markdown);
        // Stops the test at the first difference, since the pieces compared below are made from
        // this same markup.
        ASSERT_EQ (markup, oqtest::markupmodel::convertMarkdown (markdown));
        ASSERT_EQ (oq::stripInlineMarkup (markdown), oqtest::markupmodel::stripInlineMarkup (markdown));

        // The unconverted text is walked as well, because it still holds marks that conversion
        // would have replaced, such as double stars and bare CRs.
        for (const auto& text : { markdown, markup })
            ASSERT_EQ (piecesOf (text), piecesOf (text, &oqtest::markupmodel::forEachMarkupPiece));
    }
}

TEST (Markup, aTextOfTenMegabytesIsConvertedAndSplitIntoItsPiecesWhole)
{
    // One line of links, images, autolinks, bold runs and colour tags, then lines of list
    // items: each kind of step meets a long text, in one line and in many.
    const juce::String unit ("see [docs](a/b) and ![logo](l.png) at <https://x.y> with **bold** <c red>red</c> ");
    const juce::String item ("- an item with __bold__ and a [link](z)\n");
    // Half of the ten megabytes goes to the single long line and half to the list items. A unit
    // has 81 characters and an item 40, which makes 64726 units and 131070 items.
    const auto units = 10 * 1024 * 1024 / (2 * unit.length());
    juce::MemoryOutputStream text;

    for (int i = 0; i < units; ++i)
        text << unit;

    text << "\n";

    for (int i = 0; i < units * unit.length() / item.length(); ++i)
        text << item;

    const auto markup = oq::convertMarkdown (text.toString());
    const juce::String shownUnit ("see [[a/b|docs]] and {{l.png}} at [[https://x.y]] with bold red ");
    auto shown = 0, bold = 0;

    oq::forEachMarkupPiece (markup, [&] (const juce::String& piece, bool isBold)
    {
        shown += piece.length();
        bold += isBold ? 1 : 0;
    });

    // Only the first unit can be checked like this: once its autolink is converted, the colour tag
    // is the first "<" in the line and ends the search, so later units keep their angle brackets.
    EXPECT_TRUE (markup.startsWith ("see [[a/b|docs]] and {{l.png}} at [[https://x.y]] with *bold* <c red>red</c> "));
    EXPECT_TRUE (markup.endsWith ("- an item with *bold* and a [[z|link]]\n"));
    // One bold run for each unit and one for each item, 195796 in all.
    EXPECT_EQ (bold, units + units * unit.length() / item.length());
    // The two extra lines are the long first one and the empty one behind the last item's line
    // break.
    EXPECT_EQ (oq::splitMarkupLines (markup).size(), 2 + units * unit.length() / item.length());
    // A lower bound is enough, as the text of the items comes on top of the units.
    EXPECT_GT (shown, units * shownUnit.length());
}
