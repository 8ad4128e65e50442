#include "sim/emulated_bus.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <deque>
#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>

#include "base/utf8_path.h"
#include "hid/device_lock.h"
#include "hid/event_wait.h"
#include "sim/device_state.h"

namespace zr80::sim {

namespace p = zr80::protocol;
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void fail(int error, const char* what) {
    throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

struct EmulatedBus::Impl {
    // A restart's removal, or an arrival, that is still to come.
    struct Pending {
        Clock::time_point due;
        bool arrival = false;
        RunMode mode = RunMode::application;  // restarts: into which program
        bool comesBack = true;                // restarts: an arrival follows
    };
    // An answer on its way to the handle whose request it answers.
    struct Answer {
        int handle = 0;
        Clock::time_point readyAt;
        Report report{};
    };
    struct Other {
        std::string path;
        OtherInterface info;
    };

    Impl() { present.push_back(zr80Path()); }

    std::string zr80Path() const { return "sim:zr80#" + std::to_string(zr80Number); }
    bool zr80Alive(unsigned number) const { return !closed && zr80Here && zr80Number == number; }
    const Other* other(const std::string& path) const {
        for (const auto& o : others)
            if (o.path == path) return &o;
        return nullptr;
    }
    bool hasFault(SimFault::Kind kind, std::uint64_t request) const {
        return std::any_of(faults.begin(), faults.end(),
                           [&](const SimFault& f) { return f.kind == kind && f.hits(request); });
    }
    bool noReturn() const {
        return std::any_of(faults.begin(), faults.end(),
                           [](const SimFault& f) { return f.kind == SimFault::Kind::noReturn; });
    }

    void schedule(const Pending& item) {
        const auto at =
            std::upper_bound(pending.begin(), pending.end(), item.due,
                             [](Clock::time_point due, const Pending& q) { return due < q.due; });
        pending.insert(at, item);
    }

    void removeZr80(Clock::time_point when) {
        if (!zr80Here) return;
        zr80Here = false;
        const std::string path = zr80Path();
        present.erase(std::remove(present.begin(), present.end(), path), present.end());
        events.push_back({HidEvent::Kind::removal, path});
        // What the device had not sent yet is lost with it.
        std::erase_if(answers, [&](const Answer& a) { return a.readyAt > when; });
    }

    void arriveZr80() {
        ++zr80Number;
        zr80Here = true;
        present.push_back(zr80Path());
        events.push_back({HidEvent::Kind::arrival, zr80Path()});
    }

    // Carries out the restarts and arrivals that are due.
    void advance() {
        const auto now = Clock::now();
        while (!pending.empty() && pending.front().due <= now) {
            const Pending item = pending.front();
            pending.erase(pending.begin());
            if (item.arrival) {
                arriveZr80();
                continue;
            }
            removeZr80(item.due);
            device.restart(item.mode);
            saveState();
            if (item.comesBack)
                schedule({item.due + std::chrono::milliseconds(restartDelayMs), true});
        }
    }

    void catchUp() {
        advance();
        rearm();
    }

    // Events are waiting while some wait to be taken, and from the time the
    // next restart or arrival is due.
    void rearm() {
        if (!events.empty())
            waiting.setNow();
        else if (!pending.empty())
            waiting.setDue(pending.front().due);
        else
            waiting.setNone();
    }

    // The folder is this bus's to read and write: it has one and no other
    // program holds it.
    bool keepsState() const { return !stateDir.empty() && !stateBusy; }
    std::string busyNote() const {
        return "the emulated device in " + stateDir + " is in use by another program" +
               (stateHolder != 0 ? " (PID " + std::to_string(stateHolder) + ")" : "") +
               "; its state is neither read nor stored here";
    }

    std::string saveState() {
        if (stateBusy) return lastSaveError = busyNote();
        if (stateDir.empty()) return lastSaveError = {};
        const std::string settingsError = saveDeviceSettings(stateDir, device.settings());
        const std::string flashError = saveDeviceFlash(stateDir, device);
        flashFileWhole = flashError.empty();
        noteStore(
            settingsError + (settingsError.empty() || flashError.empty() ? "" : "; ") + flashError,
            "");
        return lastSaveError;
    }
    void saveSettings() {
        if (keepsState()) noteStore(saveDeviceSettings(stateDir, device.settings()), "");
    }
    // Keeps the units a flash request went over; false when they could not
    // be kept. After a failure the file is written whole at the next chance.
    bool keepFlash(EmulatedZr80::FlashSpan span) {
        if (!keepsState()) return true;
        const std::string error = flashFileWhole ? storeFlashWords(stateDir, device, span)
                                                 : saveDeviceFlash(stateDir, device);
        flashFileWhole = error.empty();
        noteStore(error, "; the request that changed it goes unanswered");
        return error.empty();
    }

    // Keeps what a store reported; a failure goes to the warning sink once,
    // not again for every request that meets the same error.
    void noteStore(std::string error, const char* consequence) {
        lastSaveError = std::move(error);
        if (lastSaveError.empty()) {
            warnedError.clear();
            return;
        }
        if (lastSaveError == warnedError) return;
        warnedError = lastSaveError;
        if (!warningSink) return;
        // A warning must not break the request, nor the destructor, it came
        // from; what the sink throws is dropped.
        try {
            warningSink("the emulated device cannot store its state: " + lastSaveError +
                        consequence);
        } catch (...) {
        }
    }

    void unplug() {
        catchUp();
        removeZr80(Clock::now());
        pending.clear();
        rearm();
    }

    std::size_t write(int handle, unsigned number, const std::uint8_t* buf, std::size_t size) {
        catchUp();
        if (!zr80Alive(number)) fail(ENODEV, "write");
        if (size != p::kReportSize || buf[0] != 0) fail(EINVAL, "write");
        const std::uint64_t n = ++requests;
        // The operator's stop while the request is on its way: it is still
        // answered, the program decides what comes next.
        if (hasFault(SimFault::Kind::sigint, n)) std::raise(SIGINT);
        if (hasFault(SimFault::Kind::sigterm, n)) std::raise(SIGTERM);
        if (hasFault(SimFault::Kind::unplug, n)) {
            unplug();
            fail(ENODEV, "write");
        }
        Report request;
        std::copy(buf, buf + size, request.begin());
        const auto drivenBefore = device.settings().outputs;
        auto outcome = device.handleRequest(request);
        // What the tool drives shows in device.json at once; a changed output
        // touches the settings only, so the flash is not written again. The
        // device drives it even when the file cannot be written.
        if (device.settings().outputs != drivenBefore) saveSettings();
        // Flash words are kept before their answer can go out: an answered
        // flash request survives the end of the program, however it ends,
        // and one that could not be kept is not answered.
        const bool kept = !outcome.flashTouched || keepFlash(*outcome.flashTouched);
        const auto sentAt =
            Clock::now() + std::chrono::milliseconds(std::max(0, device.settings().latencyMs));
        if (kept && outcome.answer && !hasFault(SimFault::Kind::drop, n)) {
            std::uint8_t* a = outcome.answer->data() + 1;
            if (hasFault(SimFault::Kind::badCounter, n)) {
                a[p::kPosCounter] = static_cast<std::uint8_t>(a[p::kPosCounter] - 1);
                const std::uint16_t check = checkValue(a);
                a[p::kPosCheckHigh] = static_cast<std::uint8_t>(check >> 8);
                a[p::kPosCheckLow] = static_cast<std::uint8_t>(check & 0xFF);
            }
            if (hasFault(SimFault::Kind::badCheck, n))
                a[p::kPosCheckLow] = static_cast<std::uint8_t>(a[p::kPosCheckLow] ^ 0x5A);
            answers.push_back({handle, sentAt, *outcome.answer});
        }
        if (outcome.restartInto) {
            // The device restarts once its answer (if any) is out.
            const bool stays = noReturn() && *outcome.restartInto == RunMode::bootloader;
            schedule({sentAt, false, *outcome.restartInto, !stays});
        }
        catchUp();
        return size;
    }

    std::size_t read(int handle, unsigned number, std::uint8_t* buf, std::size_t size,
                     int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
        while (true) {
            catchUp();
            const auto now = Clock::now();
            auto next = answers.end();
            for (auto it = answers.begin(); it != answers.end(); ++it)
                if (it->handle == handle && (next == answers.end() || it->readyAt < next->readyAt))
                    next = it;
            if (next != answers.end() && next->readyAt <= now) {
                const std::size_t n = std::min(size, next->report.size());
                std::copy_n(next->report.begin(), n, buf);
                answers.erase(next);
                return n;
            }
            // Answers delivered before the device went can still be read.
            if (next == answers.end() && !zr80Alive(number)) fail(ENODEV, "read");
            // A negative limit waits for an answer that is on its way; with
            // none, nothing could ever come in this single-threaded bus.
            if (timeoutMs < 0 && next == answers.end()) return 0;
            if (timeoutMs >= 0 && now >= deadline) return 0;
            auto wake = next != answers.end() ? next->readyAt : deadline;
            if (timeoutMs >= 0) wake = std::min(wake, deadline);
            if (!pending.empty()) wake = std::min(wake, pending.front().due);
            sleepUntil(wake);
        }
    }

    // A real device's answer comes when it comes; the emulated one keeps its
    // latency to a few microseconds, so that the tool's own time can be
    // measured against it: sleep to shortly before the time, then yield.
    static void sleepUntil(Clock::time_point wake) {
        constexpr auto kSpin = std::chrono::microseconds(150);
        if (wake - Clock::now() > kSpin) std::this_thread::sleep_until(wake - kSpin);
        while (Clock::now() < wake)
            std::this_thread::yield();
    }

    void forget(int handle) {
        std::erase_if(answers, [&](const Answer& a) { return a.handle == handle; });
    }

    EmulatedZr80 device;
    int restartDelayMs = 300;
    std::vector<SimFault> faults;
    std::uint64_t requests = 0;
    std::string stateDir;
    // Held while the folder is this bus's (see useStateDir).
    DeviceLock stateLock;
    // Another program holds the folder; its PID, 0 when unknown.
    bool stateBusy = false;
    int stateHolder = 0;
    // Why the folder's state was refused (see loadDeviceState); empty when
    // it was taken.
    std::string stateRefusal;
    // flash.bin holds the device's flash as it is, so single words can be
    // written into it in place.
    bool flashFileWhole = false;
    std::string lastSaveError;
    std::string warnedError;
    std::function<void(const std::string&)> warningSink;
    bool closed = false;  // the bus is gone; handles may outlive it
    // Where waitForEvents() waits, perhaps in another thread.
    EventWait waiting;

    bool zr80Here = true;
    unsigned zr80Number = 1;
    std::vector<Other> others;
    unsigned otherCount = 0;
    std::vector<std::string> present;  // in order of arrival
    std::vector<Pending> pending;      // by due time
    std::vector<HidEvent> events;      // happened, not taken yet
    std::deque<Answer> answers;
    int nextHandle = 1;
};

namespace {

class Zr80Handle final : public HidHandle {
  public:
    Zr80Handle(std::shared_ptr<EmulatedBus::Impl> bus, unsigned number, bool read, bool write)
        : bus_(std::move(bus)),
          id_(bus_->nextHandle++),
          number_(number),
          read_(read),
          write_(write) {}
    ~Zr80Handle() override { bus_->forget(id_); }
    Zr80Handle(const Zr80Handle&) = delete;
    Zr80Handle& operator=(const Zr80Handle&) = delete;

    HidAttributes attributes() override {
        return {bus_->device.settings().vendorId, p::kProductId, 0x0100};
    }
    HidCaps caps() override { return {p::kReportSize, p::kReportSize, 0, 0x0001, 0xFF00}; }
    std::string productString() override { return "ZR80 radio I/O (emulated)"; }
    std::size_t read(std::uint8_t* buf, std::size_t size, int timeoutMs) override {
        if (!read_) fail(EBADF, "read");
        return bus_->read(id_, number_, buf, size, timeoutMs);
    }
    std::size_t write(const std::uint8_t* buf, std::size_t size, int) override {
        if (!write_) fail(EBADF, "write");
        return bus_->write(id_, number_, buf, size);
    }

  private:
    std::shared_ptr<EmulatedBus::Impl> bus_;
    int id_;
    unsigned number_;
    bool read_;
    bool write_;
};

class OtherHandle final : public HidHandle {
  public:
    OtherHandle(std::shared_ptr<EmulatedBus::Impl> bus, OtherInterface info, std::string path,
                bool read, bool write)
        : bus_(std::move(bus)),
          info_(std::move(info)),
          path_(std::move(path)),
          read_(read),
          write_(write) {}

    HidAttributes attributes() override { return info_.attributes; }
    HidCaps caps() override { return info_.caps; }
    std::string productString() override { return info_.productString; }
    std::size_t read(std::uint8_t*, std::size_t, int timeoutMs) override {
        if (!read_) fail(EBADF, "read");
        checkPresent("read");
        // It has nothing to say to us.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, timeoutMs)));
        checkPresent("read");
        return 0;
    }
    std::size_t write(const std::uint8_t*, std::size_t size, int) override {
        if (!write_) fail(EBADF, "write");
        checkPresent("write");
        if (info_.caps.outputReportLength == 0 || size != info_.caps.outputReportLength)
            fail(EINVAL, "write");
        return size;
    }

  private:
    void checkPresent(const char* what) {
        bus_->catchUp();
        if (bus_->closed || !bus_->other(path_)) fail(ENODEV, what);
    }

    std::shared_ptr<EmulatedBus::Impl> bus_;
    OtherInterface info_;
    std::string path_;
    bool read_;
    bool write_;
};

}  // namespace

EmulatedBus::EmulatedBus() : impl_(std::make_shared<Impl>()) {}

EmulatedBus::~EmulatedBus() {
    impl_->catchUp();
    impl_->saveState();
    // Handles can keep the rest alive; the folder is free once the bus goes.
    impl_->stateLock.release();
    impl_->closed = true;
    impl_->pending.clear();
    impl_->answers.clear();
}

std::vector<std::string> EmulatedBus::enumerateDevicePaths() {
    impl_->catchUp();
    return impl_->present;
}

std::optional<HidAttributes> EmulatedBus::attributesWithoutOpening(const std::string& path) {
    impl_->catchUp();
    if (impl_->zr80Here && path == impl_->zr80Path())
        return HidAttributes{impl_->device.settings().vendorId, p::kProductId, 0x0100};
    if (const auto* o = impl_->other(path)) return o->info.attributes;
    return std::nullopt;
}

std::unique_ptr<HidHandle> EmulatedBus::open(const std::string& path, bool read, bool write) {
    impl_->catchUp();
    if (impl_->zr80Here && path == impl_->zr80Path()) {
        if (impl_->stateBusy) throw HidDeviceBusy(impl_->stateHolder, path);
        return std::make_unique<Zr80Handle>(impl_, impl_->zr80Number, read, write);
    }
    if (const auto* o = impl_->other(path)) {
        if (!o->info.openable) fail(EACCES, path.c_str());
        return std::make_unique<OtherHandle>(impl_, o->info, path, read, write);
    }
    fail(ENOENT, path.c_str());
}

bool EmulatedBus::waitForEvents(int timeoutMs) {
    return impl_->waiting.wait(timeoutMs);
}

void EmulatedBus::interruptEventWait() {
    impl_->waiting.interrupt();
}

std::vector<HidEvent> EmulatedBus::takeEvents() {
    impl_->advance();
    std::vector<HidEvent> out;
    out.swap(impl_->events);
    impl_->rearm();
    return out;
}

std::vector<ConnectionFinding> EmulatedBus::platformFindings() {
    impl_->catchUp();
    using Status = ConnectionFinding::Status;
    std::vector<ConnectionFinding> out;
    if (!impl_->zr80Here) {
        out.push_back({connection_check::kUsb, Status::problem,
                       "Das emulierte ZR80 ist nicht eingesteckt.", std::nullopt});
        return out;
    }
    out.push_back({connection_check::kUsb, Status::ok,
                   "Emuliertes ZR80 (--simulate), Geräteart " +
                       std::to_string(impl_->device.settings().kind) + ".",
                   std::nullopt});
    const std::string& dir = stateDir();
    out.push_back({connection_check::kNode, Status::ok,
                   "Pfad " + impl_->zr80Path() +
                       (dir.empty() ? std::string(", Zustand nur im Speicher.")
                                    : ", Zustand im Ordner " + dir + "."),
                   std::nullopt});
    return out;
}

EmulatedZr80& EmulatedBus::device() {
    return impl_->device;
}

std::string EmulatedBus::zr80Path() const {
    return impl_->zr80Path();
}

bool EmulatedBus::zr80Present() {
    impl_->catchUp();
    return impl_->zr80Here;
}

void EmulatedBus::unplugZr80() {
    impl_->unplug();
}

bool EmulatedBus::plugZr80() {
    impl_->catchUp();
    if (impl_->zr80Here || !impl_->pending.empty()) return false;
    impl_->arriveZr80();
    impl_->rearm();
    return true;
}

std::uint64_t EmulatedBus::requestCount() const {
    return impl_->requests;
}

void EmulatedBus::setRestartDelayMs(int ms) {
    impl_->restartDelayMs = std::max(0, ms);
}

int EmulatedBus::restartDelayMs() const {
    return impl_->restartDelayMs;
}

void EmulatedBus::setFaults(std::vector<SimFault> faults) {
    impl_->faults = std::move(faults);
    impl_->device.clearStuckAddresses();
    for (const auto& f : impl_->faults)
        if (f.kind == SimFault::Kind::stuckBits) impl_->device.addStuckAddress(f.address);
}

const std::vector<SimFault>& EmulatedBus::faults() const {
    return impl_->faults;
}

std::string EmulatedBus::plugInterface(const OtherInterface& plugged) {
    impl_->catchUp();
    const std::string path = "sim:" + plugged.name + "#" + std::to_string(++impl_->otherCount);
    impl_->others.push_back({path, plugged});
    impl_->present.push_back(path);
    impl_->events.push_back({HidEvent::Kind::arrival, path});
    impl_->rearm();
    return path;
}

bool EmulatedBus::unplugInterface(const std::string& path) {
    impl_->catchUp();
    auto& others = impl_->others;
    const auto it = std::find_if(others.begin(), others.end(),
                                 [&](const Impl::Other& o) { return o.path == path; });
    if (it == others.end()) return false;
    others.erase(it);
    auto& present = impl_->present;
    present.erase(std::remove(present.begin(), present.end(), path), present.end());
    impl_->events.push_back({HidEvent::Kind::removal, path});
    impl_->rearm();
    return true;
}

std::string EmulatedBus::useStateDir(const std::string& dir) {
    Impl& s = *impl_;
    s.stateLock.release();
    s.stateBusy = false;
    s.stateHolder = 0;
    s.stateRefusal.clear();
    s.flashFileWhole = false;
    std::error_code ec;
    const std::filesystem::path folder = pathFromUtf8(dir);
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder, ec)) {
        s.stateDir.clear();
        return "cannot use " + dir + " for the emulated device's state (" +
               (ec ? ec.message() : std::string("not a folder")) + "); it lives in memory";
    }
    s.stateDir = dir;

    // The device is plugged in for the bus's whole life, so the folder stays
    // locked as long.
    const std::string lockPath = utf8FromPath(folder / kLockFileName);
    DeviceLock::makeLockFile(lockPath);
    std::string lockProblem;
    try {
        s.stateLock = DeviceLock::acquire(lockPath);
    } catch (const HidDeviceBusy& e) {
        // Another program's device: not loaded, never stored over; opening
        // it reports the holder.
        s.stateBusy = true;
        s.stateHolder = e.holderPid();
        return s.busyNote();
    } catch (const std::system_error& e) {
        lockProblem = "cannot lock " + lockPath + " (" + e.code().message() +
                      "); another program could use the same device";
    }

    DeviceStateLoad loaded = loadDeviceState(dir, s.device);
    if (!loaded.refusal.empty()) {
        // A state that cannot be taken is left as it is: the device runs
        // from its defaults in memory, and the folder is free again.
        s.stateLock.release();
        s.stateDir.clear();
        s.stateRefusal = loaded.refusal;
        return loaded.refusal;
    }
    s.flashFileWhole = loaded.flashRead;
    std::string note = std::move(loaded.note);
    if (!lockProblem.empty()) note += (note.empty() ? "" : "; ") + lockProblem;
    return note;
}

const std::string& EmulatedBus::stateRefusal() const {
    return impl_->stateRefusal;
}

const std::string& EmulatedBus::stateDir() const {
    return impl_->stateDir;
}

std::string EmulatedBus::saveState() {
    return impl_->saveState();
}

const std::string& EmulatedBus::lastSaveError() const {
    return impl_->lastSaveError;
}

void EmulatedBus::setWarningSink(std::function<void(const std::string&)> sink) {
    impl_->warningSink = std::move(sink);
}

}  // namespace zr80::sim
