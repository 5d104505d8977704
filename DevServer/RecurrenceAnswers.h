#pragma once
// The server's recurrence question (QVGetLong index 11).
#include <cstdint>

// For a rule and a time in seconds since 1970 (an instant): the first occurrence of the rule that
// starts at or after that time, the time taken as the series' first start (its time of day kept, no
// end), in seconds since 1970; 0 when the rule does not recur or has no occurrence within nine years.
uint32_t recurrenceTimeAnswer(uint32_t rule, uint32_t secondsSince1970);
