#include "base/manual_page.h"

#include <gtest/gtest.h>

namespace zr80 {
namespace {

TEST(ManualPage, TextBecomesParagraphsListsAndVerbatimBlocks) {
    ManualPage page;
    page.program = "zr80tool";
    page.summary = "does things";
    page.synopsis = {"zr80tool [--all] FILE"};
    page.sections = {
        {"DESCRIPTION",
         "Reads FILE.\n.hidden is no request, nor 'quoted;\nback\\slash.\n"
         "\n"
         "  --all        every node,\n"
         "               hidden ones too\n"
         "  -o OUT.hth   the file\n"
         "  WORD:x=1     a term without a dash\n"
         "\n"
         "Run it so:\n"
         "  zr80tool a.hth | sort\n"},
        {"a subsection – with “quotes” and ü", "  start.ini\n      in the working folder\n", true},
    };
    const std::string roff = roffManualPage(page, "1.2");
    EXPECT_EQ(roff,
              ".\\\" Generated from the program's help texts; do not edit.\n"
              ".TH ZR80TOOL 1 \"\" \"zr80-config 1.2\" \"User Commands\"\n"
              ".nh\n.ad l\n"
              ".SH NAME\nzr80tool \\- does things\n"
              ".SH SYNOPSIS\n.nf\n\\fBzr80tool\\fR [\\-\\-all] FILE\n.fi\n"
              ".SH DESCRIPTION\n"
              ".PP\nReads FILE.\n\\&.hidden is no request, nor 'quoted;\nback\\eslash.\n"
              ".TP\n\\fB\\-\\-all\\fR\nevery node, hidden ones too\n"
              ".TP\n\\fB\\-o OUT.hth\\fR\nthe file\n"
              ".TP\n\\fBWORD:x=1\\fR\na term without a dash\n"
              ".PP\nRun it so:\n"
              ".PP\n.RS 4\n.nf\nzr80tool a.hth | sort\n.fi\n.RE\n"
              ".SS\na subsection \\[u2013] with \\[u201C]quotes\\[u201D] and \\[u00FC]\n"
              ".TP\n\\fBstart.ini\\fR\nin the working folder\n");
}

}  // namespace
}  // namespace zr80
