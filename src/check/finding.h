#pragma once

#include <string>
#include <vector>

namespace zr80 {

// How bad a finding of the system check is: a "Fehler" will not work in the
// field, a "Warnung" may not, a "Hinweis" is worth a look.
enum class Severity { fehler, warnung, hinweis };

// "Fehler", "Warnung" or "Hinweis".
const char* severityText(Severity s);

// One thing the system check found.
struct Finding {
    Severity severity = Severity::hinweis;
    std::string rule;  // short stable id ("quelle-geraet"), for scripts and tests
    int node = 0;      // node index it concerns; 0 is the system itself
    std::string path;  // the node's caption path ("Slave 1/Grundmodul/Ausgang out2")
    std::string text;  // German: what is wrong and what to do about it
    int device = -1;   // the device it lies in; -1 for the system's settings
    // No agreement writes it: the device cannot hold what the write would
    // send (it would keep the value cut, or fail the read-back).
    bool blocksWrite = false;
};

struct FindingCounts {
    int fehler = 0;
    int warnung = 0;
    int hinweis = 0;
};

FindingCounts countFindings(const std::vector<Finding>& findings);

// "Fehler<TAB>path<TAB>text" with control characters escaped: one finding
// as zr80ctl prints it.
std::string findingLine(const Finding& f);

}  // namespace zr80
