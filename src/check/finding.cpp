/*
 * Turns the results of the system check into output: the German word for a severity, totals per
 * severity and a tab-separated line per finding.
 */
#include "check/finding.h"

#include "model/printable.h"

namespace zr80 {

const char* severityText(Severity s) {
    switch (s) {
        case Severity::fehler:
            return "Fehler";
        case Severity::warnung:
            return "Warnung";
        case Severity::hinweis:
            break;
    }
    return "Hinweis";
}

FindingCounts countFindings(const std::vector<Finding>& findings) {
    FindingCounts c;
    for (const Finding& f : findings) {
        if (f.severity == Severity::fehler)
            ++c.fehler;
        else if (f.severity == Severity::warnung)
            ++c.warnung;
        else
            ++c.hinweis;
    }
    return c;
}

// Path and text are escaped so that a tab inside them cannot be taken for a separator.
std::string findingLine(const Finding& f) {
    return std::string(severityText(f.severity)) + "\t" + printableText(f.path) + "\t" +
           printableText(f.text);
}

}  // namespace zr80
