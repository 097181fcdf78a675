// Keeps the library non-empty until its services land.
