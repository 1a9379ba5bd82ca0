#!/usr/bin/env python3
"""Prints what VTK's STL reader reads from a file, as JSON: triangle count and bounds."""
import json
import sys

import vtk

reader = vtk.vtkSTLReader()
reader.SetFileName(sys.argv[1])
reader.Update()
output = reader.GetOutput()
print(json.dumps({"triangles": output.GetNumberOfCells(), "bounds": list(output.GetBounds())}))
