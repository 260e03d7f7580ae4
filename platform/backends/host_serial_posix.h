// A SerialLine over a host serial device through termios: a real port, a
// USB adapter or a pseudo-terminal.
//
// The device is opened without becoming the controlling terminal and
// without blocking, and taken for exclusive use: TIOCEXCL keeps other
// users out, and an advisory flock() does the same for a second copy run
// as root (which TIOCEXCL lets through). It is set raw: 8-bit clean, no
// echo, no flow control, modem lines ignored (CLOCAL).
//
// Line errors come per character through PARMRK. termios does not tell a
// parity error from a framing error: a marked character is reported as a
// parity error when the line checks parity, else as a framing error. A
// break reads as a NUL with the break and framing bits. Overruns come from
// the driver's counters (TIOCGICOUNT) where it keeps them, as the overrun
// bit on the next character; a pseudo-terminal never reports one.
//
// Bytes go out with one write() per burst: send() writes at once, while
// send_later() holds bytes in the process until flush(), a wait or a read
// of the device (or until a few hundred are held). transmitter_empty()
// makes no system call while the kernel's queue has room; once a write
// finds it full, the transmitter reads busy until a later write gets in.
// receive() reads the device only when the process holds nothing;
// receive_buffered() never does.
//
// A device that fails during the run (a read gives an error or end of
// file, which is how a pulled USB adapter or a closed pseudo-terminal peer
// shows) is lost for good: lost() tells what the OS said, the line reads
// silent, wait_for_input() sleeps out its whole timeout and sends are
// dropped.
//
// Opening (open_host_serial(), platform/host_serial.h) fails on a device
// that is missing, in use, not permitted or not a terminal, with
// {"open /dev/ttyUSB0 (COM1)", errno}; one that another program holds
// gives EBUSY with the detail "in use by caldump (pid 4242)" (or "in use by
// another program" when the OS does not say who).
#pragma once

#include "platform/host_serial.h"
