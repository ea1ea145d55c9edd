// Placeholder until the containers land.
#ifndef ORBODAREDI_CQVPVECTOR_H
#define ORBODAREDI_CQVPVECTOR_H
#endif
