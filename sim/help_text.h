#pragma once

// The text of torem-sim --help.
const char* help_text();
