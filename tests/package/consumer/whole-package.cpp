// Nothing of its own: compiled with the usage requirements of every target of the package, it
// records in this project's compile commands what a library that uses the whole package
// compiles with. The exporting build checks each of its headers with those flags alone.
