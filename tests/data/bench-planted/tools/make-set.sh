#!/bin/sh
# A maker, listed with its arguments.
