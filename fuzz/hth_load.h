#pragma once

// The configuration file and the start settings as the window loads them,
// from memory: a freshly started session takes the lines over its current
// device table, rebuilds its tree and radio timing, and refreshes every node.
// What loaded must save and read back the same.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "check/system_check.h"
#include "files/hth_file.h"
#include "fuzz_support.h"
#include "model/str_to_int.h"
#include "report/report_html.h"
#include "session/session.h"
#include "slotplan/slot_plan.h"
#include "slotplan/slot_plan_drawing.h"
#include "slotplan/slot_plan_svg.h"
#include "slotplan/xml_check.h"

namespace zr80::fuzz {

// Saves the image as "save file" does and reads the text back into the image
// of a fresh start: every cell must come back as it went in.
inline void requireSavedImageReadsBack(Configuration& cfg) {
    cfg.writePattern();
    const HthHeader header{"05.03.2024", "14:05:09", "/tmp/fuzz.hth", "/tmp/fuzz.hhx", {}};
    const std::string text = buildHthText(cfg.cfgImage, header);
    // Kept from input to input: a new image each time costs more than the check.
    static std::vector<std::int32_t> image;
    image = processSession().start().image;
    const HthParseResult back = parseHthLines(splitLines(text), false, image);
    require(back.cellsRead == static_cast<int>(cfg.cfgImage.size()),
            "a saved file brings every cell of the image");
    require(image == cfg.cfgImage, "a saved image reads back unchanged");
    require(back.compatible == true, "a saved file carries this version");
}

// The window values that start settings gave, written into the next start
// settings and read again, must come back as they were. (The cells take the
// same way as in a configuration file; that harness checks them.)
inline void requireWindowReadsBack(const HthParseResult& loaded) {
    HthHeader header{"05.03.2024", "14:05:09", "/tmp/fuzz.hth", "/tmp/fuzz.hhx", {}};
    WindowPlacement& w = header.window;
    w.state = loaded.state.value_or(w.state);
    w.top = loaded.top.value_or(w.top);
    w.left = loaded.left.value_or(w.left);
    w.height = loaded.height.value_or(w.height);
    w.width = loaded.width.value_or(w.width);
    w.splitters = loaded.splitters;
    std::vector<std::int32_t> noCells;
    const HthParseResult back = parseHthLines(splitLines(buildHthText({}, header)), true, noCells);
    require(back.state == w.state && back.top == w.top && back.left == w.left &&
                back.height == w.height && back.width == w.width,
            "the window values of start settings read back unchanged");
    require(back.splitters == w.splitters, "the splitter lines of start settings read back");
}

// What the window shows beside the tree of whatever loaded: the system check,
// the slot plan as a picture and the report. The picture must be well-formed
// XML and the report must carry no markup from the file.
inline void requireCommissioningAids(const Configuration& cfg) {
    const SlotPlan plan = computeSlotPlan(cfg);
    const std::vector<Finding> findings = checkSystem(cfg, plan);
    for (const Finding& f : findings)
        require(!f.text.empty() && !f.rule.empty(), "every finding says what is wrong");
    const std::string svg = slotPlanSvg(layoutSlotPlan(plan));
    require(testing_support::xmlWellFormedError(svg).empty(), "the slot plan is well-formed SVG");
    // The device names of the file reach the table of what is commissioned too.
    ReportInfo info{"05.03.2024", "fuzz.hth", {}, {}};
    for (int d = 0; d < cfg.anzahlGeraete && d < kMaxDevices; ++d)
        info.commission.push_back({cfg.nodeValues[static_cast<std::size_t>(deviceBase(d))].caption,
                                   cfg.nodeValues[static_cast<std::size_t>(deviceBase(d))].text,
                                   "geschrieben", "05.03.2024 10:00", "00.30"});
    const std::string html = reportHtml(cfg, plan, findings, svg, info);
    require(html.find("<script") == std::string::npos, "the report carries no markup of the file");
}

// Loads the bytes as a configuration file (windowFlag false) or as start
// settings (true) into a freshly started session, through the same code as
// "load file" and the start-up after reading the file.
inline int loadHthInput(const std::uint8_t* data, std::size_t size, bool windowFlag) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    FreshSession& fresh = processSession();
    if (windowFlag) {
        // Start settings are read in the middle of the start-up; damaged
        // settings take their defaults, so nothing may raise.
        bool taken = false;
        Session& session =
            fresh.restart([&](Session& s) { return taken = s.files.readStartIniText(content); });
        if (taken) requireWindowReadsBack(session.files.startSettings());
        return 0;
    }
    Session& session = fresh.restart();
    const std::string nameBefore = session.files.fileName();
    std::string error;
    bool taken = false;
    try {
        taken = session.files.loadConfigText(content, "fuzz.hth", error);
    } catch (const EConvertError&) {
        // A number text that holds no number: the load refuses it.
    }
    if (!taken) {
        // A refused file changes nothing: image, tree and file name are
        // those of the start.
        require(fresh.started().matches(session.cfg), "a refused load changes nothing");
        require(session.files.fileName() == nameBefore, "a refused load keeps the file name");
        return 0;
    }
    session.cfg.refreshAllNodes();
    requireCommissioningAids(session.cfg);
    requireSavedImageReadsBack(session.cfg);
    return 0;
}

}  // namespace zr80::fuzz
