/* Non-local jumps. A jmp_buf keeps the stack pointer, the frame pointer, the return address and
   the XPC window of the call of setjmp. */
#ifndef _SETJMP_H
#define _SETJMP_H

typedef unsigned char jmp_buf[8];

int _FDECL setjmp(jmp_buf env);
void _FDECL longjmp(jmp_buf env, int value);

#endif
