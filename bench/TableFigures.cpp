#include "Figure.h"

namespace oqbench
{

const std::vector<Figure>& tableFigures()
{
    static const std::vector<Figure> figures {
        { "Reply parsing: 1000 rounds through the record parsers",
          Measure::cpuTime ("BM_ReplyParsing"), Measure::cpuTime ("BM_ReplyJsonParseOnly"),
          Target::ratioAtMost (1.5) },
    };

    return figures;
}

} // namespace oqbench
