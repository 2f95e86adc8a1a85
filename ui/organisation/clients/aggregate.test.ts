import { describe, expect, it } from 'vitest'
import type { Project } from '../../core/records'
import { clientAggregate } from './aggregate'

const project = (id: string, clientId: string | null): Project => ({
  id, name: id, color: '#000000', description: null, currency: 'CZK', clientId,
})

describe('clientAggregate', () => {
  it('sums its own projects per currency, in the order currencies are first met', () => {
    const projects = [project('a', 'c1'), project('b', 'c1'), project('c', 'c2'), project('d', 'c1')]
    const stats = {
      a: { totalDuration: 100, monthDuration: 10, earnings: [{ currency: 'EUR', total: 500 }] },
      b: { totalDuration: 50, monthDuration: 0, earnings: [{ currency: 'CZK', total: 1000 }, { currency: 'EUR', total: 250 }] },
      c: { totalDuration: 999, monthDuration: 999, earnings: [{ currency: 'USD', total: 1 }] },
    }
    expect(clientAggregate('c1', projects, stats)).toEqual({
      projectCount: 3,
      totalDuration: 150,
      monthDuration: 10,
      earnings: [{ currency: 'EUR', total: 750 }, { currency: 'CZK', total: 1000 }],
    })
  })

  it('gives zeros for a client without projects', () => {
    expect(clientAggregate('none', [project('a', 'c1')], {})).toEqual({ projectCount: 0, totalDuration: 0, monthDuration: 0, earnings: [] })
  })
})
