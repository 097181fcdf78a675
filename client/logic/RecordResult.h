#pragma once
// Header of one record search answer: the entries array is owned by the record-query store.
// It holds a pointer, so it is larger on 64-bit than the 20 bytes of the 32-bit build.

#include <cstdint>

struct KX_Record_File_Info;

struct KX_Record_Result_Info
{
    int32_t Count;                  // entries in the array
    int32_t BatchCount;             // entries added by the last adapter answer
    KX_Record_File_Info* Entries;   // Count entries, one block
    int32_t Reserved0;
    int32_t Reserved1;
};
