// The actions of "zr80ctl edit", one per line of the input (a last line
// break ends the last action), as the command takes them: all are parsed
// first, and a mistake in any stops before anything runs; then they run in
// order on a freshly started session, which is saved.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/edit.h"
#include "cli/workspace.h"
#include "fuzz_support.h"

namespace {

using namespace zr80;

std::vector<std::string> splitArguments(std::string_view text) {
    std::vector<std::string> args;
    if (text.ends_with('\n')) text.remove_suffix(1);
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        args.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<cli::EditAction> actions;
    try {
        for (const std::string& arg : splitArguments(text))
            actions.push_back(cli::parseEditAction(arg));
    } catch (const cli::UsageError&) {
        return 0;
    }

    Session& session = fuzz::processSession().restart();
    try {
        for (const cli::EditAction& a : actions)
            cli::applyEditAction(session, a);
    } catch (const cli::UsageError&) {
        // A node, control or value that does not exist: the command stops
        // there. What the earlier actions left must save all the same.
    }
    // "-o" saves the image with the current device table; loading that file
    // must build the system that was edited.
    Configuration& cfg = session.cfg;
    const std::vector<int> edited = cfg.treeOrder();
    cfg.writePattern();
    cfg.rebuildTree();
    session.files.updateSlotTreeData();
    fuzz::require(cfg.treeOrder() == edited, "a saved edit loads as the system that was edited");
    return 0;
}
