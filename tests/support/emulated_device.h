#pragma once

// A connection and its transfers over one emulated ZR80 that restarts at
// once, in a started system (Master and Slave1), with recording ports and
// transfer window.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <exception>

#include "device/connection.h"
#include "device/transfers.h"
#include "model/configuration.h"
#include "sim/emulated_bus.h"
#include "support/recording_ports.h"

namespace zr80::testing_support {

// Like the main window, it takes the transfer buttons from the connection's
// status.
struct DeviceTransferWindow : RecordingTransferWindow, device::ConnectionListener {
    void connectionStatusChanged() override { readWrite = connection->panels().readEnabled; }
    device::Connection* connection = nullptr;
};

class EmulatedDeviceTest : public ::testing::Test {
  protected:
    EmulatedDeviceTest() {
        bus.setRestartDelayMs(0);
        cfg.newSystemDefaults();
        cfg.buildSystemTree();
        transfers.setWindow(&window);
        window.connection = &connection;
        connection.addListener(&window);
    }

    // Finds and opens the device, as the search after the start does.
    void connect() { EXPECT_TRUE(connection.USBenumerate()); }
    // Takes the bus's removals and arrivals as the window's event loop
    // would, until none wait (a restart's come at once).
    void settle() {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        do {
            try {
                connection.processHidEvents();
            } catch (const std::exception&) {
            }
        } while (eventsWaiting() && std::chrono::steady_clock::now() < giveUp);
        EXPECT_FALSE(eventsWaiting()) << "the bus keeps sending events";
    }
    std::uint16_t deviceWord(std::uint32_t address) { return bus.device().flashWord(address); }

    sim::EmulatedBus bus;
    Configuration cfg;
    RecordingLog log;
    RecordingDialogs dialogs;
    FixedClock clock;
    DeviceTransferWindow window;
    device::Connection connection{bus, log};
    device::Transfers transfers{connection, cfg, log, dialogs, clock};

  private:
    bool eventsWaiting() { return bus.waitForEvents(0); }
};

}  // namespace zr80::testing_support
