// The reminder settings of this window, the notification permission, the one-minute check and the
// desktop notifications it raises (through the platform's Notification API, in a browser and in the host).
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { onTimerMinute, useTimerStore } from '../stores/timer'
import { checkReminders, type CheckState } from './check'
import { clampIdleThreshold, NOTIFICATION_SETTINGS_KEY, readNotificationSettings, type NotificationSettings } from './settings'

export type Permission = 'default' | 'granted' | 'denied'

export const CHECK_INTERVAL_MS = 60_000

const hasFacility = () => typeof window !== 'undefined' && 'Notification' in window

function currentPermission(): Permission {
  return hasFacility() ? (Notification.permission) : 'default'
}

function load(): NotificationSettings {
  try {
    return readNotificationSettings(localStorage.getItem(NOTIFICATION_SETTINGS_KEY))
  } catch {
    return readNotificationSettings(null)
  }
}

export const useNotificationSettingsStore = defineStore('notification-settings', () => {
  const settings = ref(load())
  const permission = ref<Permission>(currentPermission())
  let check: CheckState = { lastActivity: Date.now(), workdayHandled: false }
  let interval: ReturnType<typeof setInterval> | null = null
  const timer = useTimerStore()

  function save() {
    try {
      localStorage.setItem(NOTIFICATION_SETTINGS_KEY, JSON.stringify(settings.value))
    } catch {
      // a full or blocked storage keeps the choice for this session only
    }
  }

  async function askPermission(): Promise<void> {
    if (!hasFacility()) return
    if (Notification.permission === 'granted') {
      permission.value = 'granted'
      return
    }
    try {
      permission.value = (await Notification.requestPermission())
    } catch {
      permission.value = currentPermission()
    }
  }

  function notify(title: string, body: string): void {
    if (!hasFacility() || !settings.value.enabled || permission.value !== 'granted') return
    try {
      new Notification(title, { body, icon: '/favicon.ico', silent: false })
    } catch {
      // some platforms only show notifications through a service worker; a reminder is not worth failing over
    }
  }

  function checkNotifications(running: boolean): void {
    const result = checkReminders(settings.value, check, running, new Date())
    check = result.state
    for (const r of result.reminders) notify(r.title, r.body)
  }

  // The interval tells the check whether a timer really runs: told "idle" while one runs, it would mark
  // the end-of-workday moment handled without a word, ahead of the running timer's own call.
  function startInterval() {
    if (interval) return
    interval = setInterval(() => checkNotifications(timer.isRunning), CHECK_INTERVAL_MS)
  }

  function stopInterval() {
    if (interval) clearInterval(interval)
    interval = null
  }

  async function toggleEnabled(): Promise<void> {
    if (settings.value.enabled) {
      settings.value = { ...settings.value, enabled: false }
      stopInterval()
    } else {
      await askPermission()
      if (permission.value !== 'granted') return
      settings.value = { ...settings.value, enabled: true }
      startInterval()
    }
    save()
  }

  function updateIdleThreshold(minutes: number): void {
    const value = clampIdleThreshold(minutes)
    if (value === null) return
    settings.value = { ...settings.value, idleThreshold: value }
    save()
  }

  function updateEndOfWorkday(time: string): void {
    settings.value = { ...settings.value, endOfWorkday: time }
    save()
  }

  onTimerMinute((running) => checkNotifications(running))
  if (settings.value.enabled) startInterval()

  return { settings, permission, toggleEnabled, updateIdleThreshold, updateEndOfWorkday, checkNotifications, notify }
})

/** Whether the sidebar's notification settings dialog is open. */
export const useNotificationSettingsModal = defineStore('notification-settings-modal', () => {
  const open = ref(false)
  return { open }
})
