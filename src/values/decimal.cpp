// Placeholder until the arithmetic lands.
#include "values/decimal.h"

#include <cstring>

#include "machine/errors.h"

NumberOperand number_operand[2];

void parse_number(int) {
  not_built("numbers");
}
void load_operand(int) {
  not_built("numbers");
}
void push_register(bool) {
  not_built("numbers");
}
void to_internal() {
  not_built("numbers");
}
void add_numbers() {
  not_built("numbers");
}
void subtract_numbers() {
  not_built("numbers");
}
void multiply_numbers() {
  not_built("numbers");
}
void divide_numbers() {
  not_built("numbers");
}
int compare_numbers() {
  not_built("numbers");
}
int compare_strings() {
  not_built("numbers");
}
bool relation_holds(int, int) {
  not_built("numbers");
}
void format_fixed(int, int, char*) {
  not_built("numbers");
}
void number_text(char*) {
  not_built("numbers");
}
