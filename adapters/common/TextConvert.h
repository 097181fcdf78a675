// Text converters between the device side's 8-bit code page ("ANSI": a double-byte
// code page, every byte of 0x80 or more starts a two-byte character) and UTF-8, one
// character at a time. The code page defaults to GBK (CP936) and is a setting:
// SetAnsiCodePage() or the environment variable MIREO_ADAPTER_CODEPAGE.
// The converters keep no shared state, never allocate on the heap for the caller and
// never read past a source terminator.
#pragma once

#include <cstdint>
#include <string>

// Converts zero-terminated ANSI text to UTF-8. dst must hold 2 * strlen(src) + 2 bytes;
// exactly that many are zeroed first. A pair the code page rejects, and a lead byte
// that is the last byte of the text, become '?'.
void AnsiToUtf8(const char *src, char *dst);

// Converts zero-terminated UTF-8 text to ANSI. dst must hold strlen(src) + 2 bytes; the
// result ends with two zero bytes. Invalid lead bytes and sequences cut short by the
// terminator are dropped; characters the code page lacks become its default '?'.
void Utf8ToAnsi(const char *src, char *dst);

// Writes the UTF-8 form of one 16-bit unit into buf (up to 3 bytes, no terminator) and
// returns its length; unit 0 returns -1 and writes nothing.
int Utf16ToUtf8Char(char *buf, uint16_t unit);

// Decodes the character at the start of text into *out (low 16 bits of the code point)
// and returns its byte length; -1 for a null text; 8 for an invalid lead byte or a
// sequence that the terminator cuts short (nothing decoded).
int Utf8CharToUtf16(uint16_t *out, const char *text);

// The device-side code page (an iconv name).
void SetAnsiCodePage(const std::string &name);
std::string AnsiCodePage();
