import { describe, expect, it, vi } from 'vitest'
import { createGuard, guardRedirect } from './guard'
import type { User } from './records'

const user: User = { id: 'u', email: 'a@b.c', name: 'A' }
const admin: User = { ...user, isAdmin: true }

describe('guardRedirect', () => {
  it.each([
    ['/dashboard', null, '/login'],
    ['/', null, '/login'],
    ['/login', null, null],
    ['/invite/abc', null, null],
    ['/reports/pdf', null, null],
    ['/reset-password', null, null],
    ['/login', user, '/'],
    ['/register', user, '/'],
    ['/reports/pdf', user, '/'],
    ['/invite/abc', user, null],
    ['/confirm-email', null, null],
    ['/confirm-email', user, null],
    ['/verify-email', null, null],
    ['/verify-email', user, null],
    ['/admin', user, '/'],
    ['/admin/bug-reports', admin, null],
    ['/projects/x', user, null],
  ] as const)('%s with %o → %s', (path, who, to) => expect(guardRedirect(path, who)).toBe(to))
})

describe('createGuard', () => {
  it('checks the session once and loads flags on the first signed-in navigation only', async () => {
    let current: User | null = null
    let loading = true
    const fetchUser = vi.fn(async () => {
      loading = false
      current = user
    })
    const fetchFlags = vi.fn(async () => {})
    const guard = createGuard({ user: () => current, loading: () => loading, fetchUser, fetchFlags })
    expect(await guard('/login')).toBe('/')
    expect(await guard('/projects')).toBeNull()
    expect(fetchUser).toHaveBeenCalledTimes(1)
    expect(fetchFlags).toHaveBeenCalledTimes(1)
  })

  it('does not load flags while signed out, and loads them after a later sign-in', async () => {
    let current: User | null = null
    const fetchFlags = vi.fn(async () => {})
    const guard = createGuard({ user: () => current, loading: () => false, fetchUser: async () => {}, fetchFlags })
    expect(await guard('/dashboard')).toBe('/login')
    expect(fetchFlags).not.toHaveBeenCalled()
    current = user
    await guard('/')
    await guard('/tags')
    expect(fetchFlags).toHaveBeenCalledTimes(1)
  })
})
