// Part of the configuration-file schema (see ConfigSchema.h, which imports
// this file inside namespace serialize): the users file and the groups file.
