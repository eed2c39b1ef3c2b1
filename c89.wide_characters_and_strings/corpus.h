/*
 * Shared by the corpus programs: types of the target's widths and the results area.
 *
 * Every program is one translation unit. It computes values and records them, in order, into
 * `results`; the test harness reads the area after the program has run on the target and
 * compares it byte for byte with what the same program records when it is built for the host
 * (CORPUS_HOST, see host/host_main.c), where the types below have the same widths as on the
 * target: char 8 bits, int 16 bits, long 32 bits, float and double 4 bytes.
 *
 * Rules that keep host and target results equal (the host promotes to a 32-bit int):
 * - store the result of an operation into a variable of its type before using it again;
 * - do not mix signed and unsigned operands of 16 bits or less, except through the macros below;
 * - write floating operands as float variables, never as double constants in an expression;
 * - avoid undefined behaviour (division by zero, shifts by the width or more, INT_MIN / -1).
 */
#ifndef CORPUS_H
#define CORPUS_H

/* The size of the results area; a program records no more. */
#define CORPUS_RESULT_BYTES 1024

#ifdef CORPUS_HOST
#include <stdint.h>
typedef int8_t s8;
typedef uint8_t u8;
typedef int16_t i16;
typedef uint16_t u16;
typedef int32_t i32;
typedef uint32_t u32;
typedef float real; /* the target's double has 4 bytes */
/* The target lays members out without gaps. */
#define PACKED __attribute__((packed))
/* Comparisons of mixed signedness in the target's 16-bit arithmetic: the signed operand
   becomes unsigned. */
#define MIXED16(a, op, b) ((u16)(a) op (u16)(b))
/* The target's function and memory keywords mean nothing to the host: far data is ordinary
   data, far and near pointers are plain pointers, far and interrupt functions plain functions. */
#define far
#define _far
#define near
#define _near
#define _interrupt
#define _int
#define _fastint
#define _nearcall
#define _nostep
void corpus_record(const void *bytes, int size, int line);
#define R8(v) do { u8 r_ = (u8)(v); corpus_record(&r_, 1, __LINE__); } while (0)
#define R16(v) do { u16 r_ = (u16)(v); corpus_record(&r_, 2, __LINE__); } while (0)
#define R32(v) do { u32 r_ = (u32)(v); corpus_record(&r_, 4, __LINE__); } while (0)
#define RF(v) do { float r_ = (float)(v); corpus_record(&r_, 4, __LINE__); } while (0)
#else
typedef signed char s8;
typedef unsigned char u8;
typedef int i16;
typedef unsigned int u16;
typedef long i32;
typedef unsigned long u32;
typedef double real;
#define PACKED
#define MIXED16(a, op, b) ((a) op (b))

/* Read by the harness: the bytes recorded, their count, and a flag set when the area overflowed. */
u8 results[CORPUS_RESULT_BYTES];
u16 result_count;
u8 result_overflow;

void corpus_byte(u8 v)
{
    if (result_count < CORPUS_RESULT_BYTES) {
        results[result_count] = v;
        result_count++;
    } else {
        result_overflow = 1;
    }
}

void corpus_r16(u16 v)
{
    corpus_byte((u8)(v & 0xFF));
    corpus_byte((u8)(v >> 8));
}

void corpus_r32(u32 v)
{
    corpus_r16((u16)(v & 0xFFFF));
    corpus_r16((u16)(v >> 16));
}

union corpus_float {
    float f;
    u32 bits;
};

void corpus_rf(float v)
{
    union corpus_float u;
    u.f = v;
    corpus_r32(u.bits);
}

#define R8(v) corpus_byte((u8)(v))
#define R16(v) corpus_r16((u16)(v))
#define R32(v) corpus_r32((u32)(v))
#define RF(v) corpus_rf((float)(v))
#endif

/* Records the six comparisons of a and b, each decided by a branch, as the bits of one byte. */
#define R_COMPARISONS(a, b) \
    do { \
        u8 bits_; \
        bits_ = 0; \
        if ((a) < (b)) bits_ |= 1; \
        if ((a) <= (b)) bits_ |= 2; \
        if ((a) > (b)) bits_ |= 4; \
        if ((a) >= (b)) bits_ |= 8; \
        if ((a) == (b)) bits_ |= 16; \
        if ((a) != (b)) bits_ |= 32; \
        R8(bits_); \
    } while (0)

#endif
