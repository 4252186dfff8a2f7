/*
 * Holds the program's whole help as one constant text. It repeats by hand what other code decides,
 * so the two must be changed together: the option keys and their limits from the device item
 * parser, the order in which faults change a reply, the frame lengths and the shape of log lines.
 * The parser's message for an unknown key sends the user to --help, so a key left out here is hard
 * to find.
 */
#include "help_text.h"

const char* help_text() {
    return R"(torem-sim: emulates ТОРЕМ step indicators answering Modbus RTU on one line.

Usage:
  torem-sim --link PATH --device ITEMS [--device ITEMS ...] [--log FILE]
            [--turnaround MS] [--request-wire] [--echo]

The line is a pseudo-terminal. PATH becomes a symbolic link to its slave
side (a link there that leads to a pty or to nothing is replaced; anything
else at PATH is an error; the link is removed at exit). The sim keeps the slave open itself, so the line
settings survive the tool closing and reopening the port, and the tool never
sees a hang-up. The same open keeps TIOCEXCL alive: a tool that sets it
must clear it (TIOCNXCL) before it closes the port, or its next open fails
with EBUSY unless it runs as root. Once serving, the sim prints
"ready PATH" on stdout. It runs until SIGTERM or SIGINT. Exit status: 0
after a signal, 2 on a bad command line, 1 when the line cannot be set up.

Options:
  --link PATH        where the link to the line goes (required)
  --device ITEMS     one device on the line (at least one; repeat for more)
  --log FILE         log every frame in and out (below)
  --turnaround MS    time from the last byte of a request to the start of the
                     reply, milliseconds, fractions allowed (default 1)
  --request-wire     also wait the request's own wire time at the device's
                     speed before replying, as if the request had taken the
                     line as long as on a real wire (off by default: the pty
                     delivers it at once)
  --echo             the line echoes: every byte the tool sends comes back
                     to it at once, before any reply, as on an RS-485
                     adapter whose receiver hears its own transmission
  --help             this text

Device ITEMS: comma-separated items, KEY=VALUE or FLAG, each key at most
once; texts cannot hold a comma. Numbers are decimal or 0x-hexadecimal; reals take a decimal point.
  addr=N             address 1..247 (required)            register 0x0800
  baud=N             4800 9600 19200 38400 57600 115200 (default 9600)
                     kept as speed code 1..6              register 0x0801
  parity=N           0 none, 1 even, 2 odd (default 0)    register 0x0802
  stop=N             stop bits 1 or 2 (default 1)         register 0x0803
  Settings (holding): cal0=N cal100=N (32 bits, high word first, 0x0900 and
                     0x0902), res= kol_step= por_step= light= cal_enable=
                     v_ind= sum_res= proc_dopusk= (0x0A00..0x0A07)
  Readings (input):  step=N (0x0010), izmproc=R izmznach=R (IEEE single, least
                     significant byte first on the wire: 0x0011, 0x0013),
                     izm_imp=N (32 bits high word first, 0x0015), proc=R te=R
                     (IEEE single high word first: 0x0017, 0x0019), procw=R
                     tew=R (value x 10: 0x001B, 0x001C), ci=N (0x0218)
  name=TEXT          6 characters (0x0200..0x0202)
  version=TEXT       10 characters (0x020A..0x020E)
  display=TEXT       8 characters, two per display position, leftmost
                     position first (0x0214..0x0217)
                     Texts are given in UTF-8, kept in Windows-1251, two
                     characters per register, high byte first, padded with
                     blanks.
  hr:ADDR=VALUE      set holding register ADDR (0x0800..0x0803 excepted: use
                     the keys above); an address the map lacks is added to it
  ir:ADDR=VALUE      the same for an input register
  coils=N            the 8 coils, bit n = coil n: key_K1, key_K2, led_I,
                     led_K2, led_K1, led_P, led_I_blink, led_P_blink
                     (default 0x11)
  inputs=N           the 4 discrete inputs, bit n = input n: PR, ST, BL, Z;
                     a switch that is on reads 0 (default 0x0E: PR on)
  turnaround=MS      this device's own turnaround
  Faults (each on its own):
  silent             never answers
  stray=N[:BYTE]     N stray bytes (default 0x00) go out before every reply
  bad_crc            every reply carries a wrong CRC (one bit flipped)
  exception=C[:once|:always]
                     answer every request (or only the first) with exception
                     code C, 0..255, instead of carrying it out
  reply_addr=N       replies carry address N (with a CRC that matches)
  report_addr=N      reads of 0x0800 give N (0..65535), not the address the
                     device answers at
  short=N            register reads (3, 4) of N registers or more answer one
                     register fewer, with a byte count and a CRC that match
  bad_echo           write replies echo start + 1
  bad_echo_count     write replies echo quantity + 1
  truncate=N         only the first N bytes of every reply go out
  skip=N             silent for the first N requests it hears
  only=N             answers only the Nth request it hears (1-based)
  quiet_after=N      answers the first N requests it hears, then falls silent
                     (a device that fails in the middle of a run)
  Order: the reply (or the exception) is built, then the echo, short,
  address and CRC faults change it, then it is cut, then the stray bytes go in front.
  skip=, only= and quiet_after= count the requests addressed to the device at settings it
  hears.

Defaults: a 10-step device of 6 ohm per step reading 28.5 ohm: step 4,
izmproc 47.5 %, izmznach 28.5, izm_imp 17700, proc 47.5, te 28.5, procw 47.5,
tew 28.5, cal0 12000, cal100 212000, res 6, kol_step 10, por_step 9, light 1,
cal_enable 1, v_ind 3 (step), sum_res 300, proc_dopusk 5, name "ТОРЕМ ",
version "V1.02 2026", display "      4 " (the step), ci 0.

Requests: functions 1 (coils 0..7), 2 (inputs 0..3), 3 (holding), 4 (input)
and 16 (write holding registers). Other functions get exception 1; a range
that holds an address without meaning gets exception 2; a quantity outside
Modbus limits (bits 1..2000, reads 1..125, writes 1..123, byte count 2 x
quantity) gets exception 3, and so do the values 0x0800 = 0 or > 247,
0x0801 outside 1..6, 0x0802 > 2, 0x0803 outside 1..2. A write is all or
nothing; its reply echoes start and quantity. A write of 0x0800..0x0803
takes effect after the reply, which still goes out from the old address at
the old settings. Broadcasts (address 0) are ignored. Frames with a bad CRC
are dropped silently.

Frames: the pty has no line timing, so a frame ends at the length its
function implies (1..4: 8 bytes; 16: 9 + byte count), or at a silence of
3.5 characters at the line's speed but at least 2 ms, which also ends any
part-frame; frames of other functions end by that silence.

Line settings: before answering, the sim reads the settings the tool set on
the slave (tcgetattr on the master). A device answers only when the speed and
the stop bits equal its own. Parity cannot be seen on a pty: the driver
clears PARENB; only PARODD survives as a stray bit. So PARODD set counts as
odd (parity 2) and PARODD clear as "none or even" (parity 0 or 1): a device
with parity 2 answers only with PARODD set, one with parity 0 or 1 only
without it. Even and none cannot be told apart.

Pacing: the reply starts one turnaround after the request's last byte
arrived; byte i is written when it would be complete on the wire, at
start + (i + 1) x (1 start + 8 data + 1 parity bit if the device's parity
is not 0 + stop bits) / baud, against the monotonic clock.

Log (--log FILE): one line per frame, flushed at once; seconds since start
on the monotonic clock, with milliseconds:
  12.345 in  05 03 08 00 00 01 87 EE
  12.346 out 05 03 02 00 05 89 87
  12.400 in  07 03 08 00 00 01 86 0C -- ignored: no device at address 7
  13.000 note address 5 at 9600 bit/s, ... -> now address 7 at 9600 bit/s, ...
"in" lines carry a note when nobody answered (bad CRC, incomplete frame,
no device at the address, a line setting that does not match, a fault that
keeps the device silent); "out" lines are stamped with the reply's start and
name the faults that shaped it; "note" lines tell changes of a device's
interface settings.

Example:
  torem-sim --link /tmp/ttyTOREM --log /tmp/sim.log \
    --device addr=5,baud=9600 --device addr=7,baud=19200,stop=2,name=ТОРЕМ2
)";
}
