// A small library for the module loader's tests.
extern "C" int answerValue() { return 42; }
extern "C" const char* answerName() { return "answer"; }
