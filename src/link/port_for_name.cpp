#include "link/port_for_name.h"

#include <cerrno>

#include "link/network_port_properties.h"
#include "link/port_url.h"
#include "link/raw_tcp_port.h"
#include "link/rfc2217_port.h"

std::unique_ptr<NetworkSerialPort> make_network_port_for(const std::string& name, const StopSignal* stop) {
    const std::optional<PortUrl> url = parse_port_url(name);
    if (!url) return nullptr;
    if (url->kind == PortUrl::Kind::rfc2217) return std::make_unique<Rfc2217Port>(stop);
    return std::make_unique<RawTcpPort>(stop);
}

std::unique_ptr<ISerialPort> make_port_for(const std::string& name) {
    if (auto network = make_network_port_for(name)) return network;
    return std::make_unique<PosixSerialPort>();
}

// The inspection window's queries go to the port in use; a default
// configuration is asked of the kind its name names.
class PortForName::Properties : public IPortProperties {
public:
    explicit Properties(PortForName& owner) : owner_(owner) {}
    int get_comm_properties(COMMPROP& prop) override { return current().get_comm_properties(prop); }
    int get_comm_state(DCB& dcb) override { return current().get_comm_state(dcb); }
    int set_comm_state(const DCB& dcb) override { return current().set_comm_state(dcb); }
    int setup_comm(uint32_t in_queue, uint32_t out_queue) override {
        return current().setup_comm(in_queue, out_queue);
    }
    int get_default_comm_config(const std::string& path, COMMCONFIG& config, uint32_t& size) override {
        if (!looks_like_port_url(path)) return owner_.device_properties_.get_default_comm_config(path, config, size);
        if (owner_.network_properties_) return owner_.network_properties_->get_default_comm_config(path, config, size);
        RawTcpPort never_opened;
        return NetworkPortProperties(never_opened).get_default_comm_config(path, config, size);
    }

private:
    IPortProperties& current() {
        if (owner_.active_ != &owner_.device_ && owner_.network_properties_) return *owner_.network_properties_;
        return owner_.device_properties_;
    }
    PortForName& owner_;
};

PortForName::PortForName(const StopSignal* stop) : stop_(stop), properties_(std::make_unique<Properties>(*this)) {}

namespace {
// "http://x", "rfc2217:// host:1": a scheme, so no device path, but no
// address this port can reach either.
bool names_a_network_address(const std::string& name) {
    return looks_like_port_url(name) || name.find("://") != std::string::npos;
}
}  // namespace

PortForName::~PortForName() = default;

int PortForName::open(const std::string& name) {
    active_->close();
    // A gateway session kept for the same URL is let go when another name
    // is opened: the gateway serves one client at a time.
    if (network_ && name != network_->url_text()) network_->disconnect();
    const std::optional<PortUrl> url = parse_port_url(name);
    if (url || !names_a_network_address(name)) bad_name_.clear();
    if (!names_a_network_address(name)) {
        active_ = &device_;
        return device_.open(name);
    }
    if (!url) {
        active_ = &device_;
        // The same bad name set up again within the same action (the steps
        // follow each other closely once its message is closed) is the same
        // failure, told once.
        const auto now = std::chrono::steady_clock::now();
        if (bad_name_held_from_next_call_) hold_until_ = now + kBadNameHold;
        bad_name_held_from_next_call_ = false;
        if (bad_name_ != name || now >= hold_until_) {
            bad_name_ = name;
            bad_name_told_ = false;
        }
        hold_until_ = now + kBadNameHold;
        return EINVAL;
    }
    if (!network_ || network_->kind() != url->kind) {
        network_properties_.reset();
        network_ = make_network_port_for(name, stop_);
        network_->set_notice_sink(sink_);
        network_properties_ = std::make_unique<NetworkPortProperties>(*network_);
    }
    active_ = network_.get();
    return network_->open(name);
}

IPortProperties& PortForName::properties() { return *properties_; }

std::optional<std::string> PortForName::untold_failure() {
    if (!bad_name_.empty()) {
        if (bad_name_told_) return std::string{};
        bad_name_told_ = true;
        bad_name_held_from_next_call_ = true;
        return "неверный адрес шлюза: " + bad_name_;
    }
    return active_->untold_failure();
}

void PortForName::set_notice_sink(NetworkSerialPort::NoticeSink sink) {
    sink_ = std::move(sink);
    if (network_) network_->set_notice_sink(sink_);
}

const NetworkSerialPort* PortForName::network() const {
    return active_ == &device_ ? nullptr : network_.get();
}
