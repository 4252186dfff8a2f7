#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>

#include "link/exchange_buffers.h"

class SerialLink;

// Sees every frame that goes over the link (the searches' probes included)
// and the outcome of each reply's check, for a trace of the line. Set on the
// link; without one nothing is reported.
class IExchangeObserver {
public:
    virtual ~IExchangeObserver() = default;
    // The request has been written to the port.
    virtual void request_sent(SerialLink& link, const uint8_t* frame, size_t length) = 0;
    // A reception has ended: the bytes received from buffer index 1 (none
    // when nothing came), the link status it left, and whether key X
    // abandoned it.
    virtual void reply_received(SerialLink& link, const uint8_t* frame, size_t count, uint8_t link_status,
                                bool abandoned) = 0;
    // A check has judged the last reply.
    virtual void reply_checked(uint8_t result) = 0;
};

// Reports a reception to the link's observers when it goes out of scope,
// however the reception ends (a return on any path, or key X).
class ReceptionNotice {
public:
    ReceptionNotice(SerialLink& link, std::array<IExchangeObserver*, 2> observers,
                    const std::array<uint8_t, kBufferSize>& buffer, const uint8_t& count, const uint8_t& link_status)
        : link_(link), observers_(observers), buffer_(buffer), count_(count), status_(link_status),
          exceptions_(std::uncaught_exceptions()) {}
    ~ReceptionNotice() {
        const size_t count = count_ < kBufferSize ? count_ : kBufferSize - 1;
        const bool abandoned = std::uncaught_exceptions() > exceptions_;
        for (IExchangeObserver* observer : observers_)
            if (observer) observer->reply_received(link_, &buffer_[1], count, status_, abandoned);
    }
    ReceptionNotice(const ReceptionNotice&) = delete;
    ReceptionNotice& operator=(const ReceptionNotice&) = delete;

private:
    SerialLink& link_;
    std::array<IExchangeObserver*, 2> observers_;
    const std::array<uint8_t, kBufferSize>& buffer_;
    const uint8_t& count_;
    const uint8_t& status_;
    int exceptions_;
};
