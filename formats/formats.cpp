// Byte-exact readers and writers of the system's file formats (see the headers here).
