#pragma once
#include <QString>
#include <cstdint>

// The number texts of the readings page, with the system's decimal separator.

// "%8.3f": three decimals, right-aligned in at least eight characters.
QString measured_text(double value);
// The shortest text of the value with at most 15 significant digits.
QString general_number_text(double value);
// "70000     (00011170 hex)".
QString pulse_text(uint32_t pulses);

// The step, or the two steps the position lies between. The full query
// counts from 1 (n = tew / R + 1), a click on the step box from 0 (n = tew / R).
enum class StepBase { full_query, step_click };
QString step_text(uint8_t step, double tew, uint8_t res, StepBase base);
// Shown when the position lies between steps and R is 0.
inline const QString kStepUnknownText = QStringLiteral("не вычисляется: R=0");
