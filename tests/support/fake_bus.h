#pragma once

// A scriptable HID bus for the device layer's tests: interfaces with their
// IDs and report lengths, an open that may fail, and a device side given as
// a function from request to answers.

#include <cerrno>
#include <deque>
#include <functional>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

#include "device/message.h"
#include "hid/hid_bus.h"

namespace zr80::testing_support {

struct FakeInterface {
    HidAttributes attributes;
    HidCaps caps{65, 65, 0, 0, 0};
    int openErrno = 0;  // open fails with this errno
    int heldBy = 0;     // open fails: another program (this PID) holds it
    bool attributesFail = false;
};

class FakeBus : public HidBus {
  public:
    // What the device sends back for a request (plain message, descrambled):
    // any number of answers, each a whole report.
    using Responder = std::function<std::vector<device::Report>(const device::Message& request)>;

    std::map<std::string, FakeInterface> interfaces;
    std::vector<std::string> order;  // enumeration order
    Responder responder;
    std::deque<device::Report> pending;     // answers not read yet
    std::vector<device::Message> requests;  // every request received, plain
    std::vector<HidEvent> events;
    std::vector<std::string> opened;
    bool writeTimesOut = false;

    void add(const std::string& path, FakeInterface i) {
        interfaces[path] = i;
        order.push_back(path);
    }

    std::vector<std::string> enumerateDevicePaths() override { return order; }
    std::optional<HidAttributes> attributesWithoutOpening(const std::string& path) override {
        const auto it = interfaces.find(path);
        if (it == interfaces.end()) return std::nullopt;
        return it->second.attributes;
    }
    std::unique_ptr<HidHandle> open(const std::string& path, bool, bool) override;
    std::vector<HidEvent> takeEvents() override { return std::exchange(events, {}); }
    // What the platform is made to say about the connection.
    std::vector<ConnectionFinding> findings;
    std::vector<ConnectionFinding> platformFindings() override { return findings; }
};

class FakeHandle : public HidHandle {
  public:
    FakeHandle(FakeBus& bus, FakeInterface i) : bus_(bus), i_(i) {}
    HidAttributes attributes() override {
        if (i_.attributesFail) throw std::system_error(EIO, std::generic_category(), "attr");
        return i_.attributes;
    }
    HidCaps caps() override { return i_.caps; }
    std::string productString() override { return "fake"; }
    std::size_t read(std::uint8_t* buf, std::size_t size, int) override {
        if (bus_.pending.empty()) return 0;
        const device::Report r = bus_.pending.front();
        bus_.pending.pop_front();
        const std::size_t n = std::min(size, r.size());
        std::copy_n(r.begin(), n, buf);
        return n;
    }
    std::size_t write(const std::uint8_t* buf, std::size_t size, int) override {
        if (bus_.writeTimesOut) return 0;
        device::Report r{};
        std::copy_n(buf, std::min(size, r.size()), r.begin());
        device::Message m = device::fromReport(r);
        device::scramble(m);
        bus_.requests.push_back(m);
        if (bus_.responder)
            for (const device::Report& a : bus_.responder(m))
                bus_.pending.push_back(a);
        return size;
    }

  private:
    FakeBus& bus_;
    FakeInterface i_;
};

inline std::unique_ptr<HidHandle> FakeBus::open(const std::string& path, bool, bool) {
    const auto it = interfaces.find(path);
    if (it == interfaces.end()) throw std::system_error(ENOENT, std::generic_category(), path);
    if (it->second.heldBy != 0) throw HidDeviceBusy(it->second.heldBy, path);
    if (it->second.openErrno != 0)
        throw std::system_error(it->second.openErrno, std::generic_category(), path);
    opened.push_back(path);
    return std::make_unique<FakeHandle>(*this, it->second);
}

// An answer as a well-behaved device gives it to `request`.
struct AnswerSpec {
    std::uint8_t runMode = 1;
    std::uint8_t kind = 1;
    std::uint8_t versionHigh = 0, versionLow = 30;
    std::uint8_t minPcHigh = 0, minPcLow = 24;
};

inline device::Report answerTo(const device::Message& request, const AnswerSpec& s = {}) {
    using namespace protocol;
    device::Message a{};
    a[kPosCounter] = request[kPosCounter];
    a[kAnsCommand] = request[kPosCommand];
    if (request[kPosCommand] == kCmdReadSys) {
        a[kAnsMinPcHigh] = s.minPcHigh;
        a[kAnsMinPcLow] = s.minPcLow;
    }
    a[kAnsRunMode] = s.runMode;
    a[kAnsKind] = s.kind;
    a[kAnsVersionHigh] = s.versionHigh;
    a[kAnsVersionLow] = s.versionLow;
    device::putCheckValue(a);
    return device::toReport(a);
}

inline FakeInterface zr80Interface(std::uint16_t vendor = protocol::kVendorIdA) {
    FakeInterface i;
    i.attributes = {vendor, protocol::kProductId, 0x0100};
    return i;
}

}  // namespace zr80::testing_support
