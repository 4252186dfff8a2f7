#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include <QString>

#include "shared/window_context.h"
#include "session/device_view.h"

class TReadingsPage;
struct SingleValue;

// The handlers of the readings page: the group readers, the full query, the
// brightness and mode writes and the single-value reads of its boxes. What
// each group read brings shows as the read succeeds.
class ReadingsController : public IDeviceView {
public:
    ReadingsController(TReadingsPage& page, WindowContext& ctx);

    // Every group of the page, in this order; a failed read does not stop the
    // next one.
    void query_all();
    // Told after each full query whose every exchange succeeded.
    void set_full_query_listener(std::function<void()> listener) { full_query_listener_ = std::move(listener); }
    // Told after each full query whether every exchange succeeded, and of a
    // failure when the address read before a full query fails.
    void set_query_outcome_listener(std::function<void(bool ok)> listener) { query_outcome_listener_ = std::move(listener); }
    void report_query_failed() {
        if (query_outcome_listener_) query_outcome_listener_(false);
    }

    // The groups as the device's reads bring them.
    void switches_read(const TDeviceState& dev) override;
    void display_read(const TDeviceState& dev) override;
    void mode_read(const TDeviceState& dev) override;
    void keys_read(const TDeviceState& dev) override;
    void settings_read(const TDeviceState& dev) override;
    void measurement_read(const TDeviceState& dev) override;
    void full_query_ended(bool all_succeeded) override;
    void address_read_failed() override { report_query_failed(); }

    void GB_CIClick();
    void STkluchK1K2Click();
    void STdinputsClick();
    void TrackBar_lightChange(int position);
    void RGv_indClick(int index);
    void LEresDblClick();
    void LEkol_stepDblClick();
    void LEpor_stepDblClick();
    void LEstepClick();
    void LEizmprocClick();
    void LEizmznachClick();
    void LEizm_impClick();
    void LE_procClick();
    void LE_teClick();
    void LE_procwClick();
    void LE_tewClick();
    void LEizmprocDblClick();
    void LEizmznachDblClick();

private:
    void connect_page();
    void show_light_and_mode(const TDeviceState& dev);
    void report_unshown(std::optional<uint8_t>& reported, uint8_t value, const QString& line);
    void read_single_value(const SingleValue& v);

    TReadingsPage& page_;
    WindowContext& ctx_;
    std::function<void()> full_query_listener_;
    std::function<void(bool ok)> query_outcome_listener_;
    // The last value read that its control could not show, as reported.
    std::optional<uint8_t> reported_light_;
    std::optional<uint8_t> reported_mode_;
};
