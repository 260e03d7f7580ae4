// A SerialLine over a Windows COM port through the Win32 communications
// API: a real port, a USB adapter, or under Wine whatever its dosdevices
// link names.
//
// The port is named as Windows users know it: "COM7" (any case) is opened
// as "\\.\COM7", so ports above COM9 work too; "\\.\COM12" and any other
// device name are opened as given. CreateFile() with no sharing takes the
// port for exclusive use: a port another program holds fails with EBUSY,
// "in use by another program". A device that is no serial port
// (GetCommState() refuses it) fails with ENOTTY, a missing one with
// ENOENT; other failures carry Windows' own words.
//
// The line is set raw with SetCommState(): the format's rate, data bits,
// parity and stop bits, binary, no flow control of either kind, DTR and
// RTS on, no character replaced, errors not aborting reads.
//
// Reading: COMMTIMEOUTS with interval MAXDWORD and no totals make a read
// give at once what the port holds; receive() reads that way. A wait for
// input sleeps in the kernel on WaitCommEvent() (a character, an error or
// a break) together with the interrupt event (kernel_wait_win32.h), so it
// wakes as soon as a byte arrives and is bounded by its timeout. Wine lets
// such a read wait for its first byte instead of returning empty: the
// read then stays in flight, and the wait sleeps on the read itself.
// Line errors come from ClearCommError() after each read that brought
// bytes. Windows reports them for the read, not for a character: the
// overrun, parity, framing and break bits all go to the first character
// of that read.
//
// Writing: send_later() holds bytes until flush(), a wait or a read; one
// overlapped WriteFile() is in flight at a time, and transmitter_empty()
// reads busy only while the process holds a few thousand bytes behind it.
//
// A port that fails during the run (a read, a write or ClearCommError()
// fails, which is how a pulled USB adapter shows) is lost for good:
// lost() tells what Windows said, the line reads silent,
// wait_for_input() sleeps out its whole timeout and sends are dropped.
// The default devices of COM1 to COM4 are COM1 to COM4.
#pragma once

#include "platform/host_serial.h"
