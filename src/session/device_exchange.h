#pragma once
#include <cstdint>
#include <initializer_list>

class IMessageBox;
class ISessionObserver;
class ModbusMaster;

// One exchange of an operation with a device: the request goes out to the
// address given, the observer is shown both packets, the reply is checked,
// and a failed check is reported with its packet dump. Returns the check's
// result code.
class DeviceExchange {
public:
    enum class Report { info_line, message_box };

    DeviceExchange(ModbusMaster& master, ISessionObserver& observer, IMessageBox& messages)
        : master_(master), observer_(observer), messages_(messages) {}

    // Functions 1..4: count coils, inputs or registers from first.
    uint8_t read(uint8_t address, uint8_t function, uint16_t first, uint16_t count,
                 Report report = Report::info_line);
    // Holding registers from first, one word each.
    uint8_t write(uint8_t address, uint16_t first, std::initializer_list<uint16_t> words,
                  Report report = Report::info_line);
    // The display registers: four positions of two characters, then ci.
    uint8_t read_display(uint8_t address, Report report = Report::info_line);
    // One of the master's block reads, which set their request record too.
    uint8_t read_block(uint8_t address, uint8_t (ModbusMaster::*block)(uint8_t), Report report = Report::info_line);

    ModbusMaster& master() { return master_; }
    ISessionObserver& observer() { return observer_; }
    // Failures reported on the information line so far.
    int failures() const { return failures_; }

private:
    uint8_t reported(uint8_t code, Report report);

    ModbusMaster& master_;
    ISessionObserver& observer_;
    IMessageBox& messages_;
    int failures_ = 0;
};
