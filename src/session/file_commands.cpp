#include "session/file_commands.h"

#include "model/timing/timing.h"

#include <filesystem>
#include <utility>

#include "base/atomic_file.h"
#include "base/utf8_path.h"
#include "model/cell_width.h"
#include "model/printable.h"
#include "model/str_to_int.h"

namespace zr80 {

FileCommands::FileCommands(Configuration& cfg, InfoLog& log, Dialogs& dialogs, Clock& clock)
    : cfg_(cfg), log_(log), dialogs_(dialogs), clock_(clock) {}

void FileCommands::takeStartPaths() {
    // The start settings keep the folder of the last file, not its name.
    fileName_ = trim(hthStartPath_);
    fromStartIni_ = true;
    hhxFileName_ = trim(hhxStartPath_);
    cfg_.statusChanged();
}

void FileCommands::updateSlotTreeData() {
    zr80::updateSlotTreeData(cfg_, clock_.today());
}

bool FileCommands::readConfigFile(const std::string& fileName, bool windowFlag,
                                  ConfigFileContent& out, std::string& error) {
    std::string text;
    return readWholeFile(fileName, text, error) && readConfigText(text, windowFlag, out, error);
}

bool FileCommands::readConfigText(std::string_view text, bool windowFlag, ConfigFileContent& out,
                                  std::string& error) {
    // The image's device table is that of the last save; the devices shown
    // may differ since. Cells a file does not bring keep their values, so
    // the table must be the current one before the tree is rebuilt from it.
    std::vector<std::int32_t> kept = cfg_.cfgImage;
    cfg_.writePattern();
    out.image = std::exchange(cfg_.cfgImage, std::move(kept));
    out.lines = parseHthText(text, windowFlag, out.image);
    if (!out.lines.isConfiguration()) {
        error = "die Datei enthält keine Konfigurationsdaten";
        return false;
    }
    out.damaged = damagedNumberTexts(out.image);
    return true;
}

std::string shortFileWarning(const std::string& fileName, const HthParseResult& lines) {
    if (lines.cellsCovered >= kImageSize) return {};
    return "!!! Warnung: \"" + printableText(fileName) + "\" enthält nur " +
           std::to_string(lines.cellsCovered) + " von " + std::to_string(kImageSize) +
           " Zellen einer vollständigen Konfiguration; die übrigen behalten ihre bisherigen Werte";
}

std::vector<std::string> cellWidthWarnings(const Configuration& cfg, const std::string& fileName) {
    constexpr std::size_t kNamed = 10;
    const std::vector<CellTooWide> wide = cellsTooWide(cfg);
    const std::string head = "!!! Warnung: \"" + printableText(fileName) + "\": ";
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < wide.size() && i < kNamed; ++i)
        lines.push_back(head + describeCellTooWide(cfg, wide[i]) + ", " +
                        cellTooWideConsequence(cfg, wide[i]));
    if (wide.size() > kNamed)
        lines.push_back(head + "und " + std::to_string(wide.size() - kNamed) +
                        " weitere Zellen mit Werten, die das Gerät nicht speichern kann (die "
                        "Prüfung nennt alle)");
    return lines;
}

void FileCommands::take(ConfigFileContent& c, bool windowFlag) {
    cfg_.cfgImage = std::move(c.image);
    if (c.lines.hthStartPath) hthStartPath_ = *c.lines.hthStartPath;
    if (c.lines.hhxStartPath) hhxStartPath_ = *c.lines.hhxStartPath;
    if (c.lines.compatible) compatible_ = *c.lines.compatible;
    if (windowFlag) startSettings_ = c.lines;
}

void FileCommands::rebuildFromImage() {
    cfg_.rebuildTree();
    updateSlotTreeData();
}

bool FileCommands::loadConfigFile(const std::string& fileName, std::string& error) {
    // Read and check the whole file first: a file that cannot be read, holds
    // no configuration or cannot be shown leaves image, tree and file name
    // as they are.
    std::string text;
    return readWholeFile(fileName, text, error) && loadConfigText(text, fileName, error);
}

bool FileCommands::loadConfigText(std::string_view text, const std::string& fileName,
                                  std::string& error) {
    ConfigFileContent c;
    if (!readConfigText(text, false, c, error)) {
        error = "\"" + printableText(fileName) + "\": " + error;
        return false;
    }
    if (!c.damaged.empty()) {
        std::string message =
            "\"" + printableText(fileName) + "\": " + describeDamagedText(c.damaged.front());
        if (c.damaged.size() > 1)
            message += " (und " + std::to_string(c.damaged.size() - 1) + " weitere)";
        throw EConvertError(message);
    }
    loadWarnings_.clear();
    if (std::string w = shortFileWarning(fileName, c.lines); !w.empty())
        loadWarnings_.push_back(std::move(w));
    take(c, false);
    nameFile(fileName);
    rebuildFromImage();
    for (std::string& w : cellWidthWarnings(cfg_, fileName))
        loadWarnings_.push_back(std::move(w));
    if (onLoaded) onLoaded();
    return true;
}

void FileCommands::loadHthFile() {
    const auto name = dialogs_.openConfigFile(fileName_);
    if (!name) {
        log_.info(kMsgLoadCancelled, false);
    } else if (std::string error; loadConfigFile(*name, error)) {
        log_.info("Datei \"" + displayPath(fileName_) + "\" wurde geladen", true);
        for (const std::string& w : loadWarnings_)
            log_.info(w, false);
    } else {
        log_.info(std::string(kMsgLoadFailed) + ": " + error, true);
    }
    cfg_.refreshAllNodes();
    cfg_.statusChanged();
}

void FileCommands::saveHthFile(const WindowPlacement& window) {
    // The suffix first, so that the question below is about the file that
    // is written.
    auto name = dialogs_.saveConfigFile(fileName_);
    if (name) name = withDefaultSuffix(*name, ".hth");
    std::error_code ec;
    if (!name || (std::filesystem::exists(pathFromUtf8(*name), ec) &&
                  !dialogs_.confirmYesNo(
                      "Die Datei " + displayPath(*name) + " existiert bereits. Überschreiben?",
                      kAskOverwriteTitle))) {
        log_.info(kMsgSaveCancelled, false);
        cfg_.statusChanged();
        return;
    }
    // The image takes the current device table only now, so that cancelling
    // changes nothing.
    cfg_.writePattern();
    // Splitter positions are the start settings' own; a configuration file
    // keeps the header it always had.
    WindowPlacement placement = window;
    placement.splitters.clear();
    const bool written = writeHthFile(*name, placement);
    if (written) log_.info("Datei \"" + displayPath(fileName_) + "\" wurde gespeichert", true);
    nameFile(*name);
    compatible_ = true;
    if (written && onSaved) onSaved();
    cfg_.statusChanged();
}

bool FileCommands::writeHthFile(const std::string& fileName, const WindowPlacement& window) {
    if (fileName != iniFileName_) nameFile(fileName);
    HthHeader header{clock_.dateText(), clock_.timeText(), fileName_, hhxFileName_, window};
    const FileWriteResult written = writeFileSafely(fileName, buildHthText(cfg_.cfgImage, header));
    lastWriteError_ = written.error;
    lastWriteWarning_ = written.warning;
    if (!written.warning.empty()) log_.info("!!! Warnung: " + printableText(written.warning), true);
    if (written.ok()) return true;
    log_.info(kMsgSaveFailed, true);
    return false;
}

bool FileCommands::readStartIni() {
    std::string text;
    std::string error;
    std::error_code ec;
    loadWarnings_.clear();
    if (readWholeFile(kStartIniName, text, error)) return readStartIniText(text);
    // There is a file, but it cannot be read: say why.
    if (std::filesystem::exists(kStartIniName, ec))
        log_.info("!!! Fehler in \"" + std::string(kStartIniName) + "\": " + error, true);
    fileName_ = kDefaultFileName;
    return false;
}

bool FileCommands::readStartIniText(std::string_view text) {
    ConfigFileContent c;
    std::string error;
    loadWarnings_.clear();
    const bool read = readConfigText(text, true, c, error);
    if (read)
        takeStartSettings(c);
    else
        log_.info("!!! Fehler in \"" + std::string(kStartIniName) + "\": " + error, true);
    fileName_ = kDefaultFileName;
    return read;
}

void FileCommands::takeStartSettings(ConfigFileContent& c) {
    iniFileName_ = kStartIniName;
    // The window must open all the same: a damaged number text takes its
    // default, and the log says which and what it held.
    for (const DamagedText& d : c.damaged) {
        restoreDefaultText(c.image, d);
        log_.info("!!! Fehler in \"" + iniFileName_ + "\": " + describeDamagedText(d) +
                      " - der Standardwert wurde eingesetzt",
                  true);
    }
    if (std::string w = shortFileWarning(kStartIniName, c.lines); !w.empty())
        loadWarnings_.push_back(std::move(w));
    take(c, true);
    rebuildFromImage();
    for (std::string& w : cellWidthWarnings(cfg_, kStartIniName))
        loadWarnings_.push_back(std::move(w));
    for (const std::string& w : loadWarnings_)
        log_.info(w, true);
}

bool FileCommands::mayClose(const WindowPlacement& window) {
    return writeStartIni(window) ||
           dialogs_.confirmYesNo(
               "Die Starteinstellungen \"" + iniFileName_ +
                   "\" konnten nicht gespeichert werden (" + lastWriteError_ +
                   "). Die aktuelle Konfiguration geht beim Beenden "
                   "verloren, wenn sie nicht gespeichert wurde. Trotzdem beenden?",
               kAskCloseWithoutStartIniTitle);
}

bool FileCommands::writeStartIni(const WindowPlacement& window) {
    // The next start rebuilds its tree from the device table in the image:
    // it must list the devices and modules shown now, saved or not.
    cfg_.writePattern();
    return writeHthFile(iniFileName_, window);
}

}  // namespace zr80
