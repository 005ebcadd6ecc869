// Copies between a program record that other threads may be reading and a plain byte
// image of a record (a chunk, the clipboard). Each field is moved with atomic accesses of
// its own width, so a reader never sees a torn word and no access is a data race; an
// element cut by the end of the range is merged with its old bytes.
#pragma once

#include <cstddef>

#include "plugin/VSTPluginProgram.h"

// Writes image[from, to) over bytes [from, to) of the record; image holds a whole record's offsets.
void StoreProgramBytes(VSTPluginProgram& program, const unsigned char* image, std::size_t from, std::size_t to);

// Reads bytes [from, to) of the record into image[from, to).
void LoadProgramBytes(const VSTPluginProgram& program, unsigned char* image, std::size_t from, std::size_t to);

// Copies bytes [from, to) from one shared record to another.
void CopyProgramBytes(VSTPluginProgram& to, const VSTPluginProgram& from, std::size_t begin, std::size_t end);
