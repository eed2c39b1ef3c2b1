/* printf's formatter without the floating conversions, for programs that print no floating
   value: the IDE links it in place of _format unless the project asks for floating printf. A
   floating conversion takes its argument and writes nothing. */
#define FORMAT_WITHOUT_FLOATING
#include "format.c"
