#pragma once
#include <functional>
#include <utility>
#include <vector>

#include "link/port_properties.h"

// What the system reports about a port, with chosen values fed in: the real
// answers pass through and a feed then changes them, as a device that
// reports those values would. Records what the window asks to change.
class FedPortProperties : public IPortProperties {
public:
    explicit FedPortProperties(IPortProperties& real) : real_(real) {}

    std::function<void(COMMPROP&)> feed_properties;
    std::function<void(DCB&)> feed_state;
    std::vector<DCB> states_written;
    std::vector<std::pair<uint32_t, uint32_t>> queue_setups;

    int get_comm_properties(COMMPROP& prop) override {
        const int e = real_.get_comm_properties(prop);
        if (e == 0 && feed_properties) feed_properties(prop);
        return e;
    }
    int get_comm_state(DCB& dcb) override {
        const int e = real_.get_comm_state(dcb);
        if (e == 0 && feed_state) feed_state(dcb);
        return e;
    }
    int set_comm_state(const DCB& dcb) override {
        states_written.push_back(dcb);
        return real_.set_comm_state(dcb);
    }
    int setup_comm(uint32_t in_queue, uint32_t out_queue) override {
        queue_setups.emplace_back(in_queue, out_queue);
        return real_.setup_comm(in_queue, out_queue);
    }
    int get_default_comm_config(const std::string& path, COMMCONFIG& config, uint32_t& size) override {
        return real_.get_default_comm_config(path, config, size);
    }

private:
    IPortProperties& real_;
};
