#pragma once

// How a band's value axis is scaled: the range hugs the data with a small
// margin, and the labels stand on round numbers inside it (1, 2 or 5 times
// a power of ten apart), so that values of 6…270 read on an axis of about
// −7…283 with labels 0, 50 … 250 rather than on −100…300.
struct AxisScale {
    double low = 0;
    double high = 1;
    double tick_interval = 0.25;  // labels at multiples of it
    int decimals = 2;             // digits after the point the labels need
};

// The scale for data from `low` to `high`; both infinite (low > high) when
// there is none.
AxisScale axis_scale_for(double low, double high);
