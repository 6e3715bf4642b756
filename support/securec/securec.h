// Bounds-checked memory, string and formatted I/O functions. Every copy, fill,
// move and concatenation of the system goes through these: each takes the
// destination's size, refuses arguments that would write outside it, and
// leaves the destination in a defined state on failure (zeroed for the memory
// functions, an empty text for the string functions).
//
// Results of the memory and string functions:
//   EOK (0)                     success
//   EINVAL (22)                 destination null; destination untouched
//   ERANGE (34)                 destination size 0 or above the maximum; untouched
//   EINVAL_AND_RESET (150)      source null, or no terminator in a concatenation's
//                               destination; destination cleared
//   ERANGE_AND_RESET (162)      result does not fit, or a count above the maximum;
//                               destination cleared
//   EOVERLAP_AND_RESET (182)    source and destination overlap; destination cleared
// The formatted output functions answer the number of characters written or
// -1; the scanning functions the number of fields assigned or -1.
//
// All functions keep no state (strtok_s keeps its position in the caller's
// context) and may be called from any thread.
#ifndef SUPPORT_SECUREC_SECUREC_H
#define SUPPORT_SECUREC_SECUREC_H

#include <stdarg.h>
#include <stddef.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef EOK
#define EOK 0
#endif
#define SECUREC_EINVAL 22
#define SECUREC_ERANGE 34
#define EINVAL_AND_RESET (22 | 128)
#define ERANGE_AND_RESET (34 | 128)
#define EOVERLAP_AND_RESET (54 | 128)

// Largest byte size or count accepted (2^31 - 1).
#define SECUREC_STRING_MAX_LEN 0x7FFFFFFFUL
// Largest wide-character destination size accepted by wcscpy_s.
#define SECUREC_WCHAR_STRING_MAX_LEN 0x1FFFFFFFUL

typedef int errno_t;

errno_t memcpy_s(void* dest, size_t destMax, const void* src, size_t count);
errno_t memmove_s(void* dest, size_t destMax, const void* src, size_t count);
errno_t memset_s(void* dest, size_t destMax, int c, size_t count);
errno_t strcpy_s(char* strDest, size_t destMax, const char* strSrc);
errno_t strncpy_s(char* strDest, size_t destMax, const char* strSrc, size_t count);
errno_t strcat_s(char* strDest, size_t destMax, const char* strSrc);
errno_t strncat_s(char* strDest, size_t destMax, const char* strSrc, size_t count);
errno_t wcscpy_s(wchar_t* strDest, size_t destMax, const wchar_t* strSrc);
char* strtok_s(char* strToken, const char* strDelimit, char** context);

// Formatted output on the system's own engine. Conversions:
// d i u o x X (32-bit by default; hh 8-bit, h 16-bit; l, ll, L, q, j, t, z,
// I64 and I directly before d/i/o/u/x/X 64-bit; I32 32-bit), p (hex with
// "0x", "(nil)" for null), c and s (l or w, and C/S without h, for wide
// characters; "(null)" for a null text), e E f F g G (the C library's text
// for the same conversion specification). Flags - + blank # 0, widths and precisions
// (also "*"); an integer precision above 512 counts as 512. Anything else,
// "%n" and "%a" among them, makes the call fail with -1.
//
// sprintf_s and snprintf_s carry the compiler's printf format check, which
// catches argument-size mistakes (the engine reads 32 bits for a plain %d).
// The compiler's checker does not know the I64/I32/w marks: write "%llX" (or
// PRIX64) rather than "%I64X" - the engine prints both the same.
//
// vsprintf_s/sprintf_s: the number of characters written (terminator
// excluded), or -1 with an empty destination when the text does not fit in
// destMax - 1 characters, the format is invalid or an argument is bad.
int sprintf_s(char* strDest, size_t destMax, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int vsprintf_s(char* strDest, size_t destMax, const char* format, va_list argList);
// vsnprintf_s/snprintf_s: at most `count` characters (count below
// 0x7FFFFFFF, or (size_t)-1 for no limit). When count < destMax a longer
// text is cut: -1, and the destination holds its first count characters,
// terminated. Otherwise as sprintf_s (-1 and empty when it does not fit).
int snprintf_s(char* strDest, size_t destMax, size_t count, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int vsnprintf_s(char* strDest, size_t destMax, size_t count, const char* format, va_list argList);
// The formatting engine behind the output functions: writes at most
// `capacity` bytes (terminator included). Answers the characters written,
// -2 when the text did not fit, -1 for an invalid format.
int vsnprintf_s_core(char* buffer, size_t capacity, const char* format, va_list argList);

// Formatted input. Answers the number of fields assigned, or -1
// when the input is null, empty or 2^31 bytes or longer, when it ends before
// the first conversion completed, for a null destination pointer, and when a
// "%" before a letter that is no conversion ("%%" among them) does not match.
//
// Character-array conversions (%c, %s, %[ and the wide forms %lc %ls %l[
// %C %S) take the destination pointer followed by its size in elements as an
// unsigned 32-bit value: pass `16u` or `(unsigned)sizeof buf`. A run longer
// than the size (for %s and %[ one element is kept for the terminator)
// clears the destination's first element and ends the scan; a size of 0
// (nothing is written then) or of 2^31 elements or more (2^29 wide) ends the
// scan. Integer targets are 32-bit by default, 8/16-bit with hh/h, 64-bit
// with l, ll, L, q, j, t, z, I64; out-of-range input is cut or saturated as
// the overflow rules say. %e/%f/%g store a float, or a double with l, L or q.
int sscanf_s(const char* buffer, const char* format, ...);
int vsscanf_s(const char* buffer, const char* format, va_list argList);

#ifdef __cplusplus
}
#endif

#endif  // SUPPORT_SECUREC_SECUREC_H
