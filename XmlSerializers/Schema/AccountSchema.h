// Part of the configuration-file schema (see ConfigSchema.h, which imports
// this file inside namespace serialize): the property wrappers, directory
// entries and permission sets that user and group records share.
