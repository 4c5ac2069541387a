/*
 * Each ending throws a ProgramEnd by value, so destructors run during unwinding; only the fatal
 * error fills in error and place.
 */
#include "runtime/program_end.h"

void end_program() {
    throw ProgramEnd{RunEnd::normal};
}

void quit_program() {
    throw ProgramEnd{RunEnd::quit};
}

void stop_program() {
    throw ProgramEnd{RunEnd::stopped};
}

void fatal_error(RunError error, const char* file, unsigned line) {
    // Only the pointer to the file name travels, so the string must outlive the unwinding.
    throw ProgramEnd{RunEnd::error, error, file, line};
}

char const* error_message(RunError error) {
    switch (error) {
        case RunError::illegal_function_call:
            return "Illegal function call";
        case RunError::overflow:
            return "Overflow";
        case RunError::out_of_memory:
            return "Out of memory";
        case RunError::division_by_zero:
            return "Division by zero";
    }
    // Reached by a value outside the enumerators, such as a cast 9.
    return "Unprintable error";
}
